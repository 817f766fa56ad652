# What the video transfer step files: the calls that the stitching
# library's stand-in logged in build/bin during this run, the delivered
# videos linked into results/videos/, the HDR values and fields of view
# that came back, and the upload manifest.
prepare_VideoTransferProcess () {
    transfer_log_lines=0
    if [ -f "$bin/stitch-standin.log" ]; then
        transfer_log_lines=$(wc -l < "$bin/stitch-standin.log")
    fi
}

show_VideoTransferProcess () {
    echo "  stitch-standin.log, this run's transfer calls:"
    if [ -f "$bin/stitch-standin.log" ]; then
        tail -n +"$((transfer_log_lines + 1))" "$bin/stitch-standin.log" | { grep '^TROV_VideoTransfer' || true; } |
            tr '\t' '\n' | sed 's/^/    /'
    fi
    show_tree results/videos
    show_file caches/videos/videos_hdr_param.json
    show_file caches/upload.part10.json
}
