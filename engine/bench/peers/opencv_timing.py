"""Times OpenCV's Otsu and Triangle thresholds on one 8-bit image of 4096 x 4096 raw bytes.

usage: python3 opencv_timing.py IMAGE RUNS; prints one line per timed run: "name milliseconds". The first
run of each is a warm-up. cv2.threshold also writes the binary image; OpenCV has no call for the level alone.
"""
import sys
import time

import cv2
import numpy

SIDE = 4096


def main():
    image_path, runs = sys.argv[1], int(sys.argv[2])
    image = numpy.fromfile(image_path, dtype=numpy.uint8).reshape(SIDE, SIDE)
    for name, flag in (("otsu", cv2.THRESH_OTSU), ("triangle", cv2.THRESH_TRIANGLE)):
        for run in range(runs + 1):
            start = time.perf_counter()
            cv2.threshold(image, 0, 255, cv2.THRESH_BINARY | flag)
            elapsed = (time.perf_counter() - start) * 1000
            if run > 0:
                print(f"{name} {elapsed:.4f}")


if __name__ == "__main__":
    main()
