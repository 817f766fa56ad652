# What the stitching step files: the stitching stand-in's calls, the video
# results linked into results/videos and their upload manifest.
prepare_StitchMainProcess () {
    # The stereo-rotation step may have stitched this shared stitch data already; one rig's step stitches a real project.
    rm -f "$project/caches/images/pano_01.jpg" "$project/caches/images/pano_02.jpg" \
          "$project/caches/videos/pano_02.mp4" "$project/caches/videos/pano_02.flv"
    # The stand-in appends to its log in build/bin; show this run's calls only.
    rm -f "$bin/stitch-standin.log"
}

show_StitchMainProcess () {
    echo "  stitch-standin.log (build/bin):"
    if [ -f "$bin/stitch-standin.log" ]; then sed 's/^/    /' "$bin/stitch-standin.log"; fi
    show_tree results/videos
    show_file caches/upload.part6.json
}
