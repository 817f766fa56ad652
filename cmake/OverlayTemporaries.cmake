# The names of the overlay script's temporaries, one per output, written
# here alone: the build writes them into the installed script, which hands
# them to the program that makes them, and into a header of ZORV_Common,
# whose sweep matches them. In a form, '#' stands for the process id of the
# maker and '?' for one letter or digit drawn at random.
set (ZORV_OVERLAY_MP4_TEMPORARY ".overlay-#-??????.mp4")
set (ZORV_OVERLAY_FLV_TEMPORARY ".overlay-#-??????.flv")
