# What the mesh floor-split step files: one folder per floor group, one per
# level inside it, each with the floor's "partition.obj".
show_VOLMOMeshProcess () {
    local found=0
    for floor in "$project"/caches/mesh/floor_*; do
        [ -d "$floor" ] || continue
        found=1
        show_tree "caches/mesh/$(basename "$floor")"
        for obj in "$floor"/lod_*/partition.obj; do
            [ -f "$obj" ] && show_file "${obj#"$project"/}"
        done
    done
    [ "$found" -eq 1 ] || echo "  caches/mesh: no floor folders made"
}
