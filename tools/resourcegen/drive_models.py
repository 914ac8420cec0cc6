"""Trains the three drive networks (CLEAN, MEDIUM, DIRTY) to their waveshaping curves and writes their documents.

Every network has the fixed topology of the plug-in's model documents: four kernel-1 convolutions of 24 units with
ReLU (memoryless, whatever their dilation) and one linear dense output. It therefore computes a piecewise-linear
curve y = f(x); we fit that curve to a smooth target by full-batch Adam on a fixed grid from a fixed seed.

Targets (all odd-ish curves through the origin with slope 1 there, so the processor's level correction around the
drive stage keeps small signals level; each keeps a small positive slope everywhere, so the fit stays monotonic
over the whole input range the chain can deliver, |x| <= 6, i.e. full scale pushed by +15 dB):
- CLEAN: linear up to about full scale, then a soft symmetric knee towards +-1.5.
- MEDIUM: tanh-like saturation with different ceilings for the two polarities (+1.1 / -0.7), so it bends from
  about -12 dBFS up and adds even harmonics, the warm asymmetric sound of a single-ended stage.
- DIRTY: a cubic expansion that makes mid-level signals louder (hence the processor's -6 dB trim for it) into a
  hard, flat clip at +-1.4: heavy clipping from about -10 dBFS up.
"""

import json

import numpy as np

HIDDEN_UNITS = 24
HIDDEN_LAYERS = 4
DILATIONS = (1, 10, 100, 1000)
INPUT_LIMIT = 6.0
# A leak keeps every curve strictly rising, so monotonicity survives the piecewise-linear fit.
LEAK_SLOPE = 0.02
TRAINING_STEPS = 1500
LEARNING_RATE = 2e-4
FINAL_LEARNING_RATE = 1e-6
MONOTONIC_MARGIN_SLOPE = 0.25 * LEAK_SLOPE
MONOTONIC_PENALTY = 1e-3
WARM_UP_STEPS = 200
# Gain is "small-signal" over +-1 % of full scale (-40 dBFS), the level of quiet material and reverb tails.
SMALL_SIGNAL_LEVEL = 0.01
SMALL_SIGNAL_SHARE = 0.05
# Hidden units start this far inside their active side, so that none of them bends right at silence (every
# first-layer output is 0 there) and the curve stays one straight segment through the origin.
HIDDEN_BIAS = 0.5
# Below this level errors count as absolute rather than relative, so the fit serves quiet and loud signals alike.
RELATIVE_ERROR_FLOOR = 0.2

CLEAN_CEILING = 1.5
CLEAN_KNEE_ORDER = 4.0
MEDIUM_POSITIVE_CEILING = 1.1
MEDIUM_NEGATIVE_CEILING = 0.7
DIRTY_EXPANSION = 8.0
DIRTY_CEILING = 1.4
DIRTY_KNEE_ORDER = 8.0


def _with_leak(curve, x):
    return (curve + LEAK_SLOPE * x) / (1.0 + LEAK_SLOPE)


def _knee(x, ceiling, order):
    """Slope 1 at zero, approaching +-ceiling; a larger order makes the knee harder."""
    return x / (1.0 + np.abs(x / ceiling) ** order) ** (1.0 / order)


def clean_curve(x):
    return _with_leak(_knee(x, CLEAN_CEILING, CLEAN_KNEE_ORDER), x)


def medium_curve(x):
    ceiling = np.where(x >= 0.0, MEDIUM_POSITIVE_CEILING, MEDIUM_NEGATIVE_CEILING)
    return _with_leak(ceiling * np.tanh(x / ceiling), x)


def dirty_curve(x):
    expanded = x + DIRTY_EXPANSION * x ** 3
    return _with_leak(_knee(expanded, DIRTY_CEILING, DIRTY_KNEE_ORDER), x)


MODELS = (
    {"file": "test1.json", "label": "CLEAN", "curve": clean_curve, "seed": 4},
    {"file": "test2.json", "label": "MEDIUM", "curve": medium_curve, "seed": 5},
    {"file": "test3.json", "label": "DIRTY", "curve": dirty_curve, "seed": 6},
)


def training_inputs():
    """Uniform over the range, plus a dense cluster near zero where the small-signal gain is decided."""
    uniform = np.linspace(-INPUT_LIMIT, INPUT_LIMIT, 1201)
    near_zero = np.sinh(np.linspace(-np.arcsinh(1.5 / 0.02), np.arcsinh(1.5 / 0.02), 601)) * 0.02
    merged = np.sort(np.concatenate([uniform, near_zero]))
    # Points closer than this would turn the slope penalty into noise.
    merged = merged[np.concatenate([[True], np.diff(merged) > 1e-4])]
    quiet = small_signal_inputs()
    return np.sort(np.concatenate([merged[np.abs(merged) > 2 * quiet.max()], quiet]))


def small_signal_inputs():
    """Levels from -60 to -40 dBFS, both polarities: where the gain must be exactly 1."""
    levels = np.geomspace(1e-3, SMALL_SIGNAL_LEVEL, 11)
    return np.concatenate([-levels[::-1], levels])


def _knots(curve, count):
    """Knot positions on [0, INPUT_LIMIT) for one polarity (sign), spaced with density proportional to the square
    root of the curve's curvature (the spacing that minimises a piecewise-linear fit's worst error), starting at 0."""
    grid = np.linspace(0.0, INPUT_LIMIT, 6001)
    bend = np.sqrt(np.abs(np.gradient(np.gradient(curve(grid), grid), grid))) + 0.02
    cumulative = np.concatenate([[0.0], np.cumsum(0.5 * (bend[1:] + bend[:-1]) * np.diff(grid))])
    return np.interp(np.linspace(0.0, cumulative[-1], count + 1)[:-1], cumulative, grid)


def initial_parameters(curve, seed):
    """A starting point that is already a good fit: the first layer makes 12 hinges per polarity at the curve's
    bends, the hidden layers start near identity (perturbed from the seed so training can use the depth), and the
    output unit is the least-squares mix of the hinges."""
    rng = np.random.default_rng(seed)
    half = HIDDEN_UNITS // 2
    positive = _knots(curve, half)
    negative = _knots(lambda x: -curve(-x), half)
    params = [np.concatenate([np.ones(half), -np.ones(half)]).reshape(1, -1),
              -np.concatenate([positive, negative])]
    for _ in range(HIDDEN_LAYERS - 1):
        params.append(np.eye(HIDDEN_UNITS) + rng.normal(0.0, 0.01, (HIDDEN_UNITS, HIDDEN_UNITS)))
        params.append(np.full(HIDDEN_UNITS, HIDDEN_BIAS))
    x = training_inputs()
    hidden = x.reshape(-1, 1)
    for layer in range(HIDDEN_LAYERS):
        hidden = np.maximum(hidden @ params[2 * layer] + params[2 * layer + 1], 0.0)
    design = np.hstack([hidden, np.ones((len(x), 1))])
    scale = np.sqrt(_error_weights(x, curve(x)))[:, None]
    solution = np.linalg.lstsq(design * scale, curve(x) * scale[:, 0], rcond=None)[0]
    params.append(solution[:-1].reshape(-1, 1))
    params.append(solution[-1:])
    return params


def _error_weights(x, target):
    """Error weights relative to the target's size, so quiet signals are shaped as accurately as loud ones; the
    quietest points count their error relative to the input itself, which holds the small-signal gain at 1."""
    weights = 1.0 / (RELATIVE_ERROR_FLOOR + np.abs(target)) ** 2
    weights /= weights.sum()
    quiet = np.abs(x) <= SMALL_SIGNAL_LEVEL
    weights[quiet] = SMALL_SIGNAL_SHARE / np.count_nonzero(quiet) / x[quiet] ** 2
    return weights


def evaluate(params, x):
    """The network's curve at inputs x (any float dtype of the parameters)."""
    h = np.asarray(x, dtype=params[0].dtype).reshape(-1, 1)
    for layer in range(HIDDEN_LAYERS):
        h = np.maximum(h @ params[2 * layer] + params[2 * layer + 1], 0.0)
    return (h @ params[-2] + params[-1]).reshape(-1)


def _loss_gradients(params, x, target, weights):
    activations = [x.reshape(-1, 1)]
    for layer in range(HIDDEN_LAYERS):
        activations.append(np.maximum(activations[-1] @ params[2 * layer] + params[2 * layer + 1], 0.0))
    output = (activations[-1] @ params[-2] + params[-1]).reshape(-1)
    error = output - target
    # Falling segments are penalised outright, so training cannot trade monotonicity for a closer fit.
    slopes = np.diff(output) / np.diff(x)
    shortfall = np.maximum(MONOTONIC_MARGIN_SLOPE - slopes, 0.0)
    loss = np.sum(weights * error ** 2) + MONOTONIC_PENALTY * np.sum(shortfall ** 2)
    slope_gradient = -2.0 * MONOTONIC_PENALTY * shortfall / np.diff(x)
    output_gradient = 2.0 * weights * error
    output_gradient[1:] += slope_gradient
    output_gradient[:-1] -= slope_gradient
    upstream = output_gradient.reshape(-1, 1)
    grads = [None] * len(params)
    for layer in range(HIDDEN_LAYERS, -1, -1):
        grads[2 * layer] = activations[layer].T @ upstream
        grads[2 * layer + 1] = upstream.sum(axis=0)
        if layer > 0:
            upstream = (upstream @ params[2 * layer].T) * (activations[layer] > 0.0)
    return loss, grads


def train(curve, seed, steps=TRAINING_STEPS):
    """Full-batch Adam with a cosine learning-rate decay from the hinge starting point."""
    x = training_inputs()
    target = curve(x)
    weights = _error_weights(x, target)
    params = initial_parameters(curve, seed)
    # The hinges at the origin stay pinned there: the origin is where the small-signal gain is decided, and a
    # hinge drifting a hair off it leaves a sliver of wrong slope around silence.
    frozen = [np.zeros_like(p, dtype=bool) for p in params]
    frozen[1][[0, HIDDEN_UNITS // 2]] = True
    first = [np.zeros_like(p) for p in params]
    second = [np.zeros_like(p) for p in params]
    beta1, beta2, epsilon = 0.9, 0.999, 1e-12
    for step in range(1, steps + 1):
        # A warm-up keeps Adam's sign-sized first steps from knocking the good starting fit apart.
        warm_up = min(1.0, step / WARM_UP_STEPS)
        decay = 0.5 * (1 + np.cos(np.pi * step / steps))
        rate = warm_up * (FINAL_LEARNING_RATE + (LEARNING_RATE - FINAL_LEARNING_RATE) * decay)
        _, grads = _loss_gradients(params, x, target, weights)
        for p, g, m, v, pinned in zip(params, grads, first, second, frozen):
            g[pinned] = 0.0
            m *= beta1
            m += (1 - beta1) * g
            v *= beta2
            v += (1 - beta2) * g * g
            p -= rate * (m / (1 - beta1 ** step)) / (np.sqrt(v / (1 - beta2 ** step)) + epsilon)
    return calibrate(params)


def small_signal_gain(params, delta=SMALL_SIGNAL_LEVEL):
    return float((evaluate(params, [delta])[0] - evaluate(params, [-delta])[0]) / (2 * delta))


def calibrate(params):
    """Scales the output unit so the slope at zero is exactly 1, then moves its bias so f(0) = 0, in float32 as
    the plug-in evaluates it."""
    params = [p.copy() for p in params]
    gain = small_signal_gain(params)
    params[-2] /= gain
    params[-1] /= gain
    single = [p.astype(np.float32) for p in params]
    single[-1] = single[-1] - evaluate(single, [0.0]).astype(np.float32)
    return single


def fit_error(params, curve):
    """Largest absolute deviation from the target over the whole input range, in float32 evaluation."""
    x = np.linspace(-INPUT_LIMIT, INPUT_LIMIT, 24001)
    return float(np.max(np.abs(evaluate(params, x).astype(np.float64) - curve(x))))


def _decimal(value):
    # The float64 repr of a float32 value parses back to exactly that float32, with or without double rounding.
    return float(np.float32(value))


def _nested(array):
    if array.ndim == 0:
        return _decimal(array)
    return [_nested(a) for a in array]


def model_document(params):
    layers = []
    for layer, dilation in enumerate(DILATIONS):
        kernel, bias = params[2 * layer], params[2 * layer + 1]
        layers.append({
            "type": "conv1d",
            "activation": "relu",
            "shape": [None, None, HIDDEN_UNITS],
            "weights": [_nested(kernel[np.newaxis, :, :]), _nested(bias)],
            "kernel_size": [1],
            "dilation": [dilation],
        })
    layers.append({
        "type": "dense",
        "activation": "",
        "shape": [None, None, 1],
        "weights": [_nested(params[-2]), _nested(params[-1])],
    })
    return json.dumps({"in_shape": [None, None, 1], "layers": layers}, indent=4) + "\n"


def parameters_from_document(text):
    """Reads a model document back into float32 parameters (kernel tap 0 of each convolution)."""
    document = json.loads(text)
    params = []
    for layer in document["layers"]:
        kernel = np.array(layer["weights"][0], dtype=np.float32)
        params.append(kernel[0] if layer["type"] == "conv1d" else kernel)
        params.append(np.array(layer["weights"][1], dtype=np.float32))
    return params


def rms_fit_error(params, curve):
    x = np.linspace(-INPUT_LIMIT, INPUT_LIMIT, 24001)
    return float(np.sqrt(np.mean((evaluate(params, x).astype(np.float64) - curve(x)) ** 2)))
