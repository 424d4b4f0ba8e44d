"""The exceptions of the module: what a failing run of the program would say, and its status."""


class Error(Exception):
    """A run that failed: `message` is the program's text, `status` its exit status."""

    def __init__(self, message, status):
        self.message = message.rstrip("\n")
        self.status = status
        super().__init__(self.message or f"the run ended with status {status}")


class InputError(Error):
    """A value of the input that the reader cannot use, with its keyword and line."""

    def __init__(self, message, status, keyword, line):
        super().__init__(message, status)
        self.keyword = keyword
        self.line = line
