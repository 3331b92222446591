"""The module's exception and its warning."""

from __future__ import annotations

from . import _wavetools

Error = _wavetools.Error
Error.__doc__ = ("The library's error: `message`, a line of English, `code`, the library's "
                 "number for it (wavetools.h's WT_ERROR_*), and `fault`, what exactly was found "
                 "(WT_FAULT_*).")
Error.message = property(lambda self: self.args[0])
Error.code = property(lambda self: self.args[1])
Error.fault = property(lambda self: self.args[2] if len(self.args) > 2 else 0)
Error.__str__ = lambda self: self.args[0]


class CutFileWarning(UserWarning):
    """Data that ends before its header's sizes say, read as far as it goes (the default, as
    soundfile reads such a file): `name`, `frames_held` (what was read) and `frames_promised`
    (what the sizes said). `warnings.simplefilter("error", wavetools.CutFileWarning)` makes it
    an error; `partial=True` reads quietly, `partial=False` raises Error (code 7) instead."""

    def __init__(self, name: str, frames_held: int, frames_promised: int):
        super().__init__("%s: the data is cut short: %d of the %d frames its header promises"
                         % (name or "the file", frames_held, frames_promised))
        self.name = name
        self.frames_held = frames_held
        self.frames_promised = frames_promised
