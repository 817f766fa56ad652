# Prints the tables of one step's run from the counts of trace_calls.awk:
# the first file is the build measured, a second one (optional) the build
# before. Variables: items, the project's item count; operations, 1 to add
# the calls per item of each caller and containment operation, and of each
# function that makes calls outside them (the counts must come from a trace
# with stacks).
#
# Every figure "per item" is a count divided by items, so the run's fixed
# costs (starting the host, loading the module) are spread over the items.

BEGIN { FS = "\t" }

FNR == 1 { build++ }

{
    group = $1
    call = $4
    total[build, group] += $5
    if (group != "step")
        next
    by_call[build, call] += $5
    calls[call] = 1
    # Without stacks there is nothing to group by.
    if ($2 == "-")
        next
    operation = $3 == "-" ? short($2) : short($2) " > " short($3)
    by_operation[build, operation] += $5
    by_operation_call[build, operation, call] += $5
    operation_names[operation] = 1
}

function short (name) {
    gsub (/ZORV::|QOB::|\{anon\}::/, "", name)
    return name
}

function per_item (count) {
    return sprintf ("%.2f", count / items)
}

# Fills order with the keys of counts, the largest count first, and returns
# their number.
function sorted (counts, order,   n, key, i, k, t) {
    n = 0
    for (key in counts)
        order[++n] = key
    for (i = 2; i <= n; i++) {
        for (k = i; k > 1 && counts[order[k]] > counts[order[k - 1]]; k--) {
            t = order[k]
            order[k] = order[k - 1]
            order[k - 1] = t
        }
    }
    return n
}

function print_calls (   counts, order, n, i, name) {
    if (build == 2) {
        printf "  %-40s %10s %10s %8s\n", "", "before", "now", "ratio"
        printf "  %-40s %10d %10d %8.2f\n", "calls of the step", total[2, "step"], total[1, "step"],
               total[1, "step"] / total[2, "step"]
        printf "  %-40s %10s %10s\n", "calls of the step per item", per_item(total[2, "step"]),
               per_item(total[1, "step"])
        printf "  %-40s %10d %10d\n", "calls of the scripts it ran (not counted)", total[2, "scripts"],
               total[1, "scripts"]
        printf "  %-40s %10s %10s %8s\n", "per item", "before", "now", "more"
    } else {
        printf "  %-40s %10d\n", "calls of the step", total[1, "step"]
        printf "  %-40s %10s\n", "calls of the step per item", per_item(total[1, "step"])
        printf "  %-40s %10d\n", "calls of the scripts it ran (not counted)", total[1, "scripts"]
        printf "  per item\n"
    }
    for (name in calls)
        counts[name] = by_call[1, name]
    n = sorted(counts, order)
    for (i = 1; i <= n; i++) {
        name = order[i]
        if (build == 2)
            printf "    %-38s %10s %10s %+8.2f\n", name, per_item(by_call[2, name]), per_item(by_call[1, name]),
                   (by_call[1, name] - by_call[2, name]) / items
        else
            printf "    %-38s %10s\n", name, per_item(by_call[1, name])
    }
}

# The operations (and the functions outside them) of one build that make
# at least half a call per item, each with its calls; the rest of the
# step's calls in one line.
function print_operations (which, title,   counts, order, n, i, name, shown, line, call_counts, call_order, m, k) {
    printf "  calls per item by caller > operation, %s\n", title
    for (name in operation_names)
        counts[name] = by_operation[which, name]
    n = sorted(counts, order)
    shown = 0
    for (i = 1; i <= n; i++) {
        name = order[i]
        if (counts[name] < items / 2)
            continue
        shown += counts[name]
        split ("", call_counts)
        for (k in calls) {
            if (by_operation_call[which, name, k] > 0)
                call_counts[k] = by_operation_call[which, name, k]
        }
        m = sorted(call_counts, call_order)
        line = ""
        for (k = 1; k <= m; k++)
            line = line sprintf (" %s %s", call_order[k], per_item(call_counts[call_order[k]]))
        printf "    %7s  %s:%s\n", per_item(counts[name]), name, line
    }
    printf "    %7s  everything else\n", per_item(total[which, "step"] - shown)
}

END {
    print_calls()
    if (operations) {
        print_operations(1, build == 2 ? "now" : "this build")
        if (build == 2)
            print_operations(2, "before")
    }
}
