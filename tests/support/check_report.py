"""The pass/fail lines of the Python checks: one line a check, and the counts for the check's exit status."""


class Report:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, ok, what, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
        print(f"{'PASS' if ok else 'FAIL'} {what}{' (' + detail + ')' if detail else ''}")
        return ok
