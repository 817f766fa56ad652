# Reads a trace of "strace -f" (with or without -k) and prints one line per
# group, caller, operation and system call, TAB-separated, with its count:
#
#   group     "step" for the traced process and the threads it started,
#             "scripts" for every other process it started and their threads
#   caller    with -k, the function that asked the containment code for the
#             operation, or, for a call outside it, the innermost function
#             outside the system libraries ("library <file>" for one
#             outside the module, such as a stand-in); "-" without -k
#   operation with -k, the outermost containment function on the stack
#             (ZORV::ProjectFolder:: and ZORV::OpenedFile:: now,
#             ZORV::Containment:: in older builds), else the outermost one
#             of the foundation's file layer (a handle closed by its owner,
#             a file found by its path); "-" for a call outside both
#
# A call is counted where it completes (a whole line, or its "resumed" part),
# since that is where strace prints its stack; one that never completes
# before its thread ends is counted then.

# The function of a stack line, without its library, offset, arguments and
# template arguments.
function function_of (frame,   name) {
    name = frame
    sub (/^ > [^(]*\(/, "", name)
    sub (/\+0x[0-9a-f]+\) \[0x[0-9a-f]+\]$/, "", name)
    gsub (/\(anonymous namespace\)/, "{anon}", name)
    while (gsub (/<[^<>]*>/, "", name)) {}
    sub (/\(.*$/, "", name)
    sub (/\[abi:[^]]*\]$/, "", name)
    # A template function's name begins with its return type.
    if (name ~ /^[^ ]+ [^ ]/)
        sub (/^[^ ]+ /, "", name)
    return name
}

function library_of (frame,   name) {
    name = frame
    sub (/^ > /, "", name)
    sub (/\(.*$/, "", name)
    sub (/^.*\//, "", name)
    return name
}

function module_library (name) {
    return name ~ /^(libZORV_VOLMO\.so|libZORV_Runtime\.so|zorv-run)$/
}

function system_library (frame) {
    return frame ~ /^ > [^(]*\/(libc|libm|libgcc_s|libstdc\+\+|ld-linux[^\/]*)\.so/ || frame ~ /^ > [^(]*(linux-vdso|\?)/
}

function is_containment (name) {
    return name ~ /^ZORV::(ProjectFolder|OpenedFile|Containment)::/
}

function is_file_layer (name) {
    return name ~ /^QOB::(PathHandle|FolderFileProc|FileSystemProc|resolve_beneath|walk_beneath|Private::load)/
}

# The outermost frame of the kind on the stack, 0 for none.
function outermost (kind,   i) {
    for (i = depth; i >= 1; i--) {
        if (kind == "containment" ? is_containment(frames[i]) : is_file_layer(frames[i]))
            return i
    }
    return 0
}

# Counts the call taken last, with the stack read after it.
function count_taken (   i, k, caller, operation) {
    if (taken == "")
        return
    caller = "-"
    operation = "-"
    i = outermost("containment")
    if (i == 0)
        i = outermost("file layer")
    if (i > 0) {
        operation = frames[i]
        for (k = i + 1; k <= depth; k++) {
            if (!is_containment(frames[k]) && !is_file_layer(frames[k])) {
                caller = frames[k]
                break
            }
        }
    } else if (depth > 0) {
        caller = "(system libraries)"
        for (i = 1; i <= depth; i++) {
            if (!in_system[i]) {
                caller = module_library(libraries[i]) ? frames[i] : "library " libraries[i]
                break
            }
        }
    }
    calls[taken_pid SUBSEP caller SUBSEP operation SUBSEP taken]++
    taken = ""
    depth = 0
}

function take (pid, name) {
    taken_pid = pid
    taken = name
    pids[pid] = 1
}

# The child that a clone, clone3, fork or vfork made, from the line where
# it returned.
function note_child (pid, line,   child) {
    if (!match (line, /\) += [0-9]+$/))
        return
    child = substr (line, RSTART, RLENGTH)
    sub (/^\) += /, "", child)
    parent[child] = pid
    thread[child] = (flags[pid] ~ /CLONE_THREAD/)
}

/^ > / {
    if (taken != "") {
        depth++
        frames[depth] = function_of($0)
        libraries[depth] = library_of($0)
        in_system[depth] = system_library($0)
    }
    next
}

{
    count_taken()
    pid = $1
    if (root == "")
        root = pid
    # strace pads the pid column to the widest pid so far.
    rest = substr ($0, length (pid) + 2)
    sub (/^ +/, "", rest)
    if (rest ~ /^\+\+\+ /) {
        if (pending[pid] != "")
            calls[pid SUBSEP "-" SUBSEP "-" SUBSEP pending[pid]]++
        pending[pid] = ""
        next
    }
    if (rest ~ /^---/)
        next
    if (rest ~ /^<\.\.\. /) {
        name = rest
        sub (/^<\.\.\. /, "", name)
        sub (/ resumed>.*$/, "", name)
        if (name ~ /^(clone|clone3|fork|vfork)$/)
            note_child(pid, rest)
        pending[pid] = ""
        take(pid, name)
        next
    }
    name = rest
    sub (/\(.*$/, "", name)
    if (name ~ /^(clone|clone3|fork|vfork)$/)
        flags[pid] = rest
    if (rest ~ /<unfinished \.\.\.>$/) {
        pending[pid] = name
        pids[pid] = 1
        next
    }
    if (name ~ /^(clone|clone3|fork|vfork)$/)
        note_child(pid, rest)
    take(pid, name)
}

# The traced process, or a thread of a process of its group, is the step;
# any other process (and its threads) is a script.
function group_of (pid) {
    while (pid != root) {
        if (!(pid in parent) || !thread[pid])
            return "scripts"
        pid = parent[pid]
    }
    return "step"
}

END {
    count_taken()
    for (pid in pids)
        group[pid] = group_of(pid)
    for (key in calls) {
        split (key, part, SUBSEP)
        total[group[part[1]] "\t" part[2] "\t" part[3] "\t" part[4]] += calls[key]
    }
    for (key in total)
        print key "\t" total[key]
}
