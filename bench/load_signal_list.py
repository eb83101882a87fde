#!/usr/bin/env python3
"""Reads and splits a signal list with the csv module, the rows kept in
memory as a table would; prints the seconds it took."""
import csv
import sys
import time


def main() -> None:
    start = time.perf_counter()
    with open(sys.argv[1], encoding="cp1251", newline="") as f:
        rows = list(csv.reader(f, delimiter=";"))
    elapsed = time.perf_counter() - start
    print(f"{elapsed:.4f} {len(rows)}")


if __name__ == "__main__":
    main()
