# What the region repair step writes: each requested panorama repaired at
# its stitch-data output in caches/images (the stand-in library copies the
# panorama's first source there), and the step's folders.
show_ImageROIProcess () {
    show_tree caches/images
    show_tree caches/videos
    show_tree results/videos
}
