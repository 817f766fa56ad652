# What the video region overlay step files: the region image it cut from
# the panorama, the two videos the overlay script made from it, linked into
# results/videos/, and their upload manifest.
show_VideoROIProcess () {
    show_tree caches/videos
    show_tree results/videos
    show_file caches/upload.part10.json
}
