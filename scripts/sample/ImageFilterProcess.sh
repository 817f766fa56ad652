# What the filter step writes: each requested panorama filtered from
# extras/images into caches/images (the stand-in library copies it), and
# results/images, made and left empty.
show_ImageFilterProcess () {
    show_tree caches/images
    show_tree results/images
}
