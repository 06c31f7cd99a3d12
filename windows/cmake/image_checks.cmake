include_guard(GLOBAL)
function(tvcard_add_image_checks)
endfunction()
