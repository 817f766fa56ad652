# What the calibration step files: the results of its three library runs as
# hard links into results/calib/ (two links each: the cache file and the
# result), and the upload manifest that lists them.
show_CalibMainProcess () {
    show_tree results/calib
    show_file caches/upload.part5.json
}
