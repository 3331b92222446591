"""soundfile's names of formats and subtypes, for what the reader finds, and numpy's types."""

from __future__ import annotations

from typing import Any, Dict

import numpy

_SUBTYPES = {
    "PCM_U8": "Unsigned 8 bit PCM",
    "PCM_16": "Signed 16 bit PCM",
    "PCM_24": "Signed 24 bit PCM",
    "PCM_32": "Signed 32 bit PCM",
    "FLOAT": "32 bit float",
    "DOUBLE": "64 bit float",
    "ULAW": "U-Law",
    "ALAW": "A-Law",
    "IMA_ADPCM": "IMA ADPCM",
    "MS_ADPCM": "Microsoft ADPCM",
    "GSM610": "GSM 6.10",
}
_FORMATS = {
    "WAV": "WAV (Microsoft)",
    "WAVEX": "WAVEX (Microsoft)",
    "RF64": "RF64 (RIFF 64)",
    "W64": "W64 (SoundFoundry WAVE 64)",
}


def subtypes() -> Dict[str, str]:
    return dict(_SUBTYPES)


def formats() -> Dict[str, str]:
    return dict(_FORMATS)


def subtype_name(encoding: str, bits: int, container_bytes: int) -> str:
    """soundfile's subtype of a file the reader reads; PCM_S8 for other 8-bit samples,
    PCM_40, PCM_48, PCM_56 and PCM_64 for integers wider than soundfile reads (by the bytes a
    sample takes, as soundfile names PCM_24 a 20-bit sample of 3 bytes)."""
    if encoding == "pcm_unsigned":
        return "PCM_U8"
    if encoding == "pcm_signed":
        return "PCM_S8" if container_bytes == 1 else "PCM_%d" % (8 * container_bytes)
    if encoding == "float":
        return "FLOAT" if bits == 32 else "DOUBLE"
    return {"mu_law": "ULAW", "a_law": "ALAW", "ima_adpcm": "IMA_ADPCM",
            "ms_adpcm": "MS_ADPCM", "gsm610": "GSM610"}[encoding]


def format_name(container: str, extensible: bool) -> str:
    """soundfile's format: WAV (RIFX too, its endian BIG), WAVEX for WAVE_FORMAT_EXTENSIBLE,
    RF64 (BW64 too) and W64."""
    if container in ("RF64", "BW64"):
        return "RF64"
    if container == "W64":
        return "W64"
    return "WAVEX" if extensible else "WAV"


def native_dtype(r: Any) -> numpy.dtype:
    """The smallest numpy type that holds the file's values exactly, as the dump prints them."""
    if r.encoding == "float":
        return numpy.dtype(numpy.float32 if r.bits == 32 else numpy.float64)
    if r.encoding == "pcm_unsigned":
        return numpy.dtype(numpy.uint8)
    if r.encoding != "pcm_signed" or r.container_bytes == 2:
        return numpy.dtype(numpy.int16)  # G.711, ADPCM and GSM decode to 16-bit values
    return numpy.dtype(numpy.int32 if r.container_bytes <= 4 else numpy.int64)
