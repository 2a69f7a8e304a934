#!/usr/bin/env python3
"""Reference values for curve_fit_test.cpp, computed with SciPy and NumPy independently of the engine.

Prints the C++ table of facts that curve_fit_test.cpp holds (paste it over the table there). Linear fits
come from numpy.linalg.lstsq, four-parameter logistic fits from scipy.optimize.curve_fit (MINPACK's
Levenberg-Marquardt, tolerances at their floor), checked against a second fit by the trust-region method
from other starting values. The concentrations of the samples are read off the SciPy curve with the
closed-form inverse. Needs Debian's python3-scipy.

usage: python3 engine/tests/curve_fit_facts.py > facts.inc
"""
import math
import sys

import numpy as np
from scipy.optimize import curve_fit

LINEAR, THROUGH_ORIGIN, LOGISTIC = 0, 1, 2
BELOW, ABOVE, NOT_INVERTIBLE = 1, 2, 4


def logistic(x, a, b, c, d):
    return d + (a - d) / (1.0 + (x / c) ** b)


def fit(model, x, y):
    x, y = np.asarray(x, float), np.asarray(y, float)
    if model == LINEAR:
        (slope, intercept), *_ = np.linalg.lstsq(np.column_stack([x, np.ones_like(x)]), y, rcond=None)
        return [slope, intercept, math.nan, math.nan], slope * x + intercept
    if model == THROUGH_ORIGIN:
        (slope,), *_ = np.linalg.lstsq(x[:, None], y, rcond=None)
        return [slope, 0.0, math.nan, math.nan], slope * x
    rising = y[np.argmax(x)] > y[np.argmin(x)]
    low, high = y.min(), y.max()
    start = [low, 1.0, math.sqrt(x.min() * x.max()), high] if rising else [high, 1.0, math.sqrt(x.min() * x.max()), low]
    tight = dict(ftol=1e-15, xtol=1e-15, gtol=1e-15, maxfev=100000)
    p, _ = curve_fit(logistic, x, y, p0=start, method='lm', **tight)
    other = [start[0] * 0.8, 2.0, x.max() / 3, start[3] * 1.2]
    q, _ = curve_fit(logistic, x, y, p0=other, method='trf', x_scale='jac', bounds=([-np.inf, 0, 0, -np.inf], np.inf),
                     ftol=1e-15, xtol=1e-15, gtol=1e-15, max_nfev=100000)
    if not np.allclose(p, q, rtol=1e-7, atol=0):
        sys.exit(f'the two SciPy fits disagree: {p} {q}')
    if p[1] < 0:  # report the same curve with b > 0
        p = [p[3], -p[1], p[2], p[0]]
    return list(p), logistic(x, *p)


def invert(model, p, lowest, highest, signal):
    flags = BELOW if signal < lowest else ABOVE if signal > highest else 0
    if model != LOGISTIC:
        return (signal - p[1]) / p[0], flags
    a, b, c, d = p
    ratio = (a - signal) / (signal - d)
    if ratio < 0:
        return math.nan, flags | NOT_INVERTIBLE
    return c * ratio ** (1.0 / b), flags


def cpp(values):
    return '{' + ', '.join('kNaN' if math.isnan(v) else repr(float(v)) for v in values) + '}'


# A sandwich ELISA standard series in the style of a kit's insert: two-fold dilutions, duplicate wells, OD 450.
ELISA_X = [1000, 1000, 500, 500, 250, 250, 125, 125, 62.5, 62.5, 31.25, 31.25, 15.625, 15.625, 7.8125, 7.8125]
ELISA_Y = [2.912, 2.874, 2.385, 2.431, 1.642, 1.598, 0.951, 0.987, 0.528, 0.541, 0.297, 0.285, 0.171, 0.180,
           0.112, 0.106]
# A competitive ELISA: the signal falls as the analyte rises.
COMPETITIVE_X = [0.1, 0.316, 1, 3.16, 10, 31.6, 100]
COMPETITIVE_Y = [1.852, 1.791, 1.563, 1.104, 0.598, 0.318, 0.214]
# A dot blot: corrected grey-level signal of spotted protein amounts (ng), saturating at the top.
DOT_X = [0.5, 1, 2, 4, 8, 16, 32, 64]
DOT_Y = [6.2, 11.8, 22.5, 41.7, 70.3, 104.9, 131.6, 146.2]


def generated(seed, parameters, x, replicates, noise):
    random = np.random.default_rng(seed)
    xs = [v for v in x for _ in range(replicates)]
    ys = [logistic(v, *parameters) + random.normal(0, noise) for v in xs]
    return xs, [float(v) for v in ys]


def generated_line(seed, slope, intercept, x, replicates, noise):
    random = np.random.default_rng(seed)
    xs = [v for v in x for _ in range(replicates)]
    return xs, [float(slope * v + intercept + random.normal(0, noise)) for v in xs]


RISING_X, RISING_Y = generated(15, (0.08, 1.2, 150.0, 2.6), [10 * 2 ** k for k in range(8)], 3, 0.02)
FALLING_X, FALLING_Y = generated(16, (95.0, 0.8, 3.5, 4.0), list(np.logspace(-2, 3, 9)), 2, 1.5)
LINE_X, LINE_Y = generated_line(17, 1.9, 3.1, [0, 5, 10, 20, 40, 80], 3, 0.8)

SERIES = [
    ('ELISA standards, 4PL', LOGISTIC, ELISA_X, ELISA_Y, [0.05, 0.2, 0.75, 1.9, 2.7, 2.95, 3.5]),
    ('ELISA standards up to 125 pg/mL, linear', LINEAR, ELISA_X[6:], ELISA_Y[6:], [0.05, 0.3, 0.9, 1.2]),
    ('competitive ELISA, falling 4PL', LOGISTIC, COMPETITIVE_X, COMPETITIVE_Y, [0.1, 0.25, 0.9, 1.5, 1.86, 2.5]),
    ('dot blot, 4PL', LOGISTIC, DOT_X, DOT_Y, [3.0, 30.0, 90.0, 140.0, 150.0]),
    ('dot blot up to 8 ng, linear', LINEAR, DOT_X[:5], DOT_Y[:5], [2.0, 30.0, 60.0, 80.0]),
    ('dot blot up to 8 ng, through the origin', THROUGH_ORIGIN, DOT_X[:5], DOT_Y[:5], [-1.0, 30.0, 75.0]),
    ('generated rising 4PL', LOGISTIC, RISING_X, RISING_Y, [0.1, 0.5, 1.3, 2.2, 2.7]),
    ('generated falling 4PL', LOGISTIC, FALLING_X, FALLING_Y, [2.0, 10.0, 50.0, 90.0, 99.0]),
    ('generated line', LINEAR, LINE_X, LINE_Y, [1.0, 50.0, 160.0]),
    ('generated line, through the origin', THROUGH_ORIGIN, LINE_X, LINE_Y, [50.0, 200.0]),
]

print('// Generated by curve_fit_facts.py (SciPy ' + __import__('scipy').__version__ + ', NumPy ' + np.__version__ + ').')
for name, model, x, y, samples in SERIES:
    parameters, fitted = fit(model, x, y)
    residuals = np.asarray(y) - fitted
    r_squared = 1 - np.sum(residuals ** 2) / np.sum((np.asarray(y) - np.mean(y)) ** 2)
    inverted = [invert(model, parameters, min(y), max(y), s) for s in samples]
    print(f'    {{"{name}", {model},\n     {cpp(x)},\n     {cpp(y)},\n     {cpp(parameters)}, {r_squared!r},\n'
          f'     {cpp(residuals)},\n     {cpp(samples)},\n     {cpp(c for c, _ in inverted)},\n'
          f'     {{{", ".join(str(f) for _, f in inverted)}}}}},')
