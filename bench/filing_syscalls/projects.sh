# shellcheck shell=bash disable=SC2154
# The projects of bench/filing_syscalls.sh and bench/filing_time.sh, sourced
# by them: project_<Step> writes a project of $items items for the step into
# a folder, again_<Step> readies it for the step's second run, and sources_<Step>
# writes the source files its items name. The sourcing script sets $items
# and $sample_picture, a small PNG.
#
# An item is one video, named v<i> (V<i> for the transfer step), stitched
# or converted into caches/videos/ and filed as its .mp4 and .flv into
# results/videos/. Its sources are named where the tests of
# StitchMainProcess put them, extras/videos/<name>_<k>.mp4.

# The items' texts joined by commas, each the pattern with every "@"
# replaced by the item's number.
joined () {
    local pattern="$1" i out=""
    for ((i = 0; i < items; i++)); do
        out+="${out:+,}${pattern//@/$i}"
    done
    printf '%s' "$out"
}

# The panorama whose configuration the videos use. Its output stands, so it
# is not stitched, and only its first source is read (for the size of the
# configuration's images); the others need not be there.
panorama () {
    local project="$1"
    mkdir -p "$project/config" "$project/extras/sources" "$project/caches/images"
    echo '{}' > "$project/config/rig.json"
    cp "$sample_picture" "$project/extras/sources/p0_1_0.png"
    echo "stitched before" > "$project/caches/images/p0.jpg"
}

# The panorama's record with the source groups given (1 to 3) of count
# sources each.
panorama_record () {
    local groups="$1" count="$2" ret g k
    ret='{"name":"p0","dst1":"caches/images/p0.jpg","config":"config/rig.json","resolution":1'
    for ((g = 1; g <= groups; g++)); do
        for ((k = 0; k < count; k++)); do ret+=",\"src${g}_$k\":\"extras/sources/p0_${g}_$k.png\""; done
    done
    printf '%s}' "$ret"
}

project_StitchMainProcess () {
    local project="$1"
    panorama "$project"
    echo '{"StitchMainProcess":{}}' > "$project/caches/split_data.json"
    # One worker, as the other two steps have: the step's default of many
    # contend for the stand-in's lock, and their futex calls vary by a few
    # per item from run to run.
    echo '<_Quorlane><StitchMainProcess><mThreadConcurrency value="1"/></StitchMainProcess></_Quorlane>' \
        > "$project/setting.xml"
    local video='{"name":"v@","dst1":"caches/videos/v@.mp4","dst4":"caches/videos/v@.flv","src1":"extras/videos/v@_1.mp4","src2":"extras/videos/v@_2.mp4","src3":"extras/videos/v@_3.mp4","con":"config/rig.json"}'
    printf '{"stitch_main_param":"normal","image_file":[%s],"video_file":[%s]}' "$(panorama_record 1 4)" \
        "$(joined "$video")" > "$project/caches/stitch_data.json"
}

project_StereoRotStitchMainProcess () {
    local project="$1"
    panorama "$project"
    echo '{"StereoRotStitchMainProcess":{}}' > "$project/caches/split_data.json"
    local video='{"name":"v@","dst1":"caches/videos/v@.mp4","dst4":"caches/videos/v@.flv","con":"config/rig.json","src1":"extras/videos/v@_1.mp4","src2":"extras/videos/v@_2.mp4","src3":"extras/videos/v@_3.mp4","src4":"extras/videos/v@_4.mp4"}'
    printf '{"stitch_main_param":"normal","image_file":[%s],"video_file":[%s]}' "$(panorama_record 3 6)" \
        "$(joined "$video")" > "$project/caches/stitch_data.json"
}

project_VideoTransferProcess () {
    local project="$1"
    mkdir -p "$project/caches/videos" "$project/extras"
    echo '{"VideoTransferProcess":{}}' > "$project/caches/split_data.json"
    local video='{"name":"V@","hdr":true,"src1":"extras/videos/V@_1.mp4","src2":"extras/videos/V@_2.mp4","src3":"extras/videos/V@_3.mp4","src4":"extras/videos/V@_4.mp4"}'
    printf '{"video_file":[%s]}' "$(joined "$video")" > "$project/caches/stitch_data.json"
    printf '{"required_videos":[%s]}' "$(joined '{"name":"V@","x":0,"y":0,"width":1920,"height":1080}')" \
        > "$project/extras/required_videos.json"
    printf '{"hdr_param":[%s]}' "$(joined '{"name":"V@","value":1.5,"fov":90}')" \
        > "$project/extras/videos_hdr_param.json"
}

# The stitching steps stitch their videos again only when a cached output
# is gone: all are removed, so that the second run stitches as the first
# did, while the results of the first stay to be filed over. The transfer
# step converts every requested video at every run.
again_StitchMainProcess () { rm -f "$1"/caches/videos/*.mp4 "$1"/caches/videos/*.flv; }
again_StereoRotStitchMainProcess () { again_StitchMainProcess "$1"; }
again_VideoTransferProcess () { :; }

# Empty files at every source path of the items, "V" or "v" before each
# number, and the highest k.
video_sources () {
    local project="$1" prefix="$2" last="$3" i k
    mkdir -p "$project/extras/videos"
    for ((i = 0; i < items; i++)); do
        for ((k = 1; k <= last; k++)); do : > "$project/extras/videos/${prefix}${i}_$k.mp4"; done
    done
}

sources_StitchMainProcess () { video_sources "$1" v 3; }
sources_StereoRotStitchMainProcess () { video_sources "$1" v 4; }
sources_VideoTransferProcess () { video_sources "$1" V 4; }

# The current directory of a run: the stand-ins, made instant.
current_folder () {
    local bin="$1" current="$2"
    mkdir -p "$current"
    for library in libStitch.so libStereoRotCam.so; do ln -sf "$bin/$library" "$current/$library"; done
    echo "exec_sleep_ms=0" > "$current/stitch-standin.conf"
    echo "execute_sleep_ms=0" > "$current/StereoRotCam.control"
}
