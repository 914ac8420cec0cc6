"""The hot loops of the arm64 build run NEON (Advanced SIMD) arithmetic, which every 64-bit ARM processor has.

Disassembles the built renderer, finds each loop's function and prints its vector arithmetic: multiplies, adds and
fused multiply-adds on four floats (or two doubles) at a time. A loop compiled to scalar code fails the test.

Usage: vector_instructions.py OBJDUMP BINARY
"""
import re
import subprocess
import sys

# Each hot loop, by a pattern of its demangled name.
LOOPS = {
    "convolution: spectra multiplied and summed": r"ConvolutionKernels::.*multiplyAccumulateLoop\(",
    "convolution: several partitions' spectra multiplied and summed":
        r"ConvolutionKernels::.*multiplyAccumulatePartitionsLoop\(",
    "convolution: the head's direct taps": r"ConvolutionKernels::.*addDirectConvolutionLoop\(",
    "convolution: overlap added": r"ConvolutionKernels::.*addLoop\(",
    "drive network: a layer on a block of samples": r"dirazozu2::affineBlockGeneric\(",
    "drive curve: the compiled network on a block": r"dirazozu2::.*evaluateBlock<",
}
VECTOR_ARITHMETIC = re.compile(r"\b(fmla|fmls|fmul|fadd|fsub|fmax|fmin|fcm\w+|bsl|bit|and)\s+v\d+\.(4s|2d|16b)")


def functions(disassembly):
    """Yields (name, instruction lines) for every function in objdump's output."""
    name, lines = None, []
    for line in disassembly.splitlines():
        header = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if header:
            if name:
                yield name, lines
            name, lines = header.group(1), []
        elif name and "\t" in line:
            lines.append(line.split("\t", 1)[1].strip())
    if name:
        yield name, lines


def short(name):
    """A demangled name without its parameter list."""
    return re.sub(r"\((?!anonymous namespace\))[^()]*\)\s*(const)?\s*$", "", name)


def main():
    objdump, binary = sys.argv[1:3]
    disassembly = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", binary], check=True,
                                 capture_output=True, text=True).stdout
    found = {loop: [] for loop in LOOPS}
    for name, lines in functions(disassembly):
        for loop, pattern in LOOPS.items():
            if re.search(pattern, name):
                found[loop].append((name, [l for l in lines if VECTOR_ARITHMETIC.search(l)]))

    failures = []
    for loop, matches in found.items():
        if not matches:
            failures.append(f"{loop}: no function matching {LOOPS[loop]}")
            continue
        vectorised = sorted((m for m in matches if m[1]), key=lambda m: -len(m[1]))
        print(f"{loop}: {len(vectorised)} of {len(matches)} builds vectorised")
        for name, vector_lines in vectorised[:1]:
            print(f"  {short(name)}: {len(vector_lines)} vector instructions, one of each kind:")
            for line in {line.split()[0]: line for line in reversed(vector_lines)}.values():
                print(f"    {line}")
        if len(vectorised) < len(matches):
            failures.append(f"{loop}: scalar code in " + ", ".join(short(m[0]) for m in matches if not m[1]))

    if failures:
        sys.exit("Loops without NEON arithmetic:\n  " + "\n  ".join(failures))


if __name__ == "__main__":
    main()
