# What the reconstruction step files: its results as hard links into
# results/ and the rewritten project state.
show_VOLMOMainProcess () {
    show_tree results/updown
    show_tree results/ar
    show_file project.json
}
