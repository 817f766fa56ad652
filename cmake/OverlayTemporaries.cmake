# The names of the overlay script's temporaries, one per output, written
# here alone: the build writes them into the installed script (as mktemp
# templates) and into a header of ZORV_Common, whose sweep matches them. In
# a form, '#' stands for the script's process id and '?' for one letter or
# digit, as mktemp draws them.
set (ZORV_OVERLAY_MP4_TEMPORARY ".overlay-#-??????.mp4")
set (ZORV_OVERLAY_FLV_TEMPORARY ".overlay-#-??????.flv")

# The mktemp template of a form, in bash: "$$" for the process id, "X" for
# each drawn character.
function (zorv_overlay_mktemp_template form result)
    string (REPLACE "#" "$$" template "${form}")
    string (REPLACE "?" "X" template "${template}")
    set (${result} "${template}" PARENT_SCOPE)
endfunction ()
