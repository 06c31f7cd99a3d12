include_guard(GLOBAL)
function(tvcard_add_installer_image name)
endfunction()
