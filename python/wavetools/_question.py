"""The reader's question of a damaged file, as on_question is given it."""

from __future__ import annotations

from typing import Optional


class Question:
    """A question of a damaged file, as `on_question` is given it: `kind` ("damaged_data_tag":
    `tag`, the bytes of the chunk where the data chunk should be; "byte_rate": `byte_rate`,
    `rate` and `block_align` of a byte rate other than rate x block_align) and `text`, a line
    of English (also str() of it)."""

    def __init__(self, kind: str, tag: Optional[bytes], byte_rate: Optional[int],
                 rate: Optional[int], block_align: Optional[int], text: str):
        self.kind = kind
        self.tag = tag
        self.byte_rate = byte_rate
        self.rate = rate
        self.block_align = block_align
        self.text = text

    def __str__(self) -> str:
        return self.text

    def __repr__(self) -> str:
        return "wavetools.Question(%r, %r)" % (self.kind, self.text)
