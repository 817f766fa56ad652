# What the stereo-rotation stitching step files: the stitched panoramas and
# videos, the video results linked into results/, the images list, the video
# HDR parameters, the upload manifest and the project state; and the calls
# that the stand-in library received. The stand-in keeps its call log in its
# current directory, build/bin, so the log of an earlier sample goes first.
prepare_StereoRotStitchMainProcess () {
    rm -f build/bin/StereoRotCam.calls.log
}

show_StereoRotStitchMainProcess () {
    show_tree caches/images
    show_tree caches/videos
    show_tree results/videos
    show_file caches/images.json
    show_file caches/videos/videos_hdr_param.json
    show_file caches/upload.part6.json
    show_file caches/DataConverter.log
    show_file project.json
    echo "  calls to the stand-in library (build/bin/StereoRotCam.calls.log):"
    if [ -f build/bin/StereoRotCam.calls.log ]; then
        # One call per line; the paths are shortened to the project's.
        sed "s|$project/||g; s/^/    /" build/bin/StereoRotCam.calls.log
    fi
}
