#!/usr/bin/python3
"""Where one process's resident memory goes beyond another's: the
difference in resident kB per mapping (library, font file, the heap,
anonymous memory) between two copies of /proc/PID/smaps, largest first.

    bench/rss_by_mapping.py PROGRAM_SMAPS REFERENCE_SMAPS [SMALLEST_KB]

window_bench.sh keeps both programs' smaps at the end of each idle stretch
(WORK_DIR/sfxboard-N.smaps and WORK_DIR/bare-N.smaps). Differences below
SMALLEST_KB (default 40) are summed into one line.
"""
import collections
import re
import sys

MAPPING = re.compile(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$")


def resident_by_mapping(path):
    resident = collections.Counter()
    mapping = None
    with open(path) as smaps:
        for line in smaps:
            header = MAPPING.match(line)
            if header:
                mapping = header.group(1).strip() or "[anonymous]"
            elif line.startswith("Rss:") and mapping is not None:
                resident[mapping] += int(line.split()[1])
    return resident


def main():
    program, reference = resident_by_mapping(sys.argv[1]), resident_by_mapping(sys.argv[2])
    smallest = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    print(f"resident: {sum(program.values())} kB against {sum(reference.values())} kB")
    print("| difference kB | program kB | reference kB | mapping |")
    print("|---|---|---|---|")
    rest = 0
    for name in sorted(set(program) | set(reference), key=lambda n: reference[n] - program[n]):
        difference = program[name] - reference[name]
        if abs(difference) < smallest:
            rest += difference
            continue
        print(f"| {difference:+d} | {program[name]} | {reference[name]} | {name} |")
    print(f"| {rest:+d} | | | the rest, each under {smallest} kB |")


if __name__ == "__main__":
    main()
