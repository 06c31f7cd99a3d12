include_guard(GLOBAL)
function(tvcard_add_layout_check)
endfunction()
