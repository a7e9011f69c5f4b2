#!/usr/bin/env python3
"""Reference log-mel features, written with numpy's FFT in float64.

Usage: mel_reference.py samples.f32 features.f32 filters.f32
Reads raw little-endian float32 samples; writes the features as [128][frames] and the
filter bank as [128][201], both raw little-endian float32.
"""
import sys

import numpy as np

N_FFT, HOP, MELS, RATE = 400, 160, 128, 16000


def hz_to_mel(hz):
    hz = np.atleast_1d(np.asarray(hz, dtype=np.float64))
    return np.where(hz < 1000.0, 3.0 * hz / 200.0, 15.0 + np.log(np.maximum(hz, 1e-9) / 1000.0) * 27.0 / np.log(6.4))


def mel_to_hz(mel):
    mel = np.asarray(mel, dtype=np.float64)
    return np.where(mel < 15.0, 200.0 * mel / 3.0, 1000.0 * np.exp(np.log(6.4) / 27.0 * (mel - 15.0)))


def filter_bank():
    bins = np.linspace(0.0, RATE / 2, N_FFT // 2 + 1)
    edges = mel_to_hz(np.linspace(hz_to_mel(0.0)[0], hz_to_mel(RATE / 2)[0], MELS + 2))
    lower, centre, upper = edges[:-2, None], edges[1:-1, None], edges[2:, None]
    rising = (bins[None, :] - lower) / (centre - lower)
    falling = (upper - bins[None, :]) / (upper - centre)
    return np.maximum(0.0, np.minimum(rising, falling)) * (2.0 / (upper - lower))


def log_mel(samples, bank):
    padded = np.pad(samples, N_FFT // 2, mode="reflect")
    count = 1 + (len(padded) - N_FFT) // HOP
    frames = padded[np.arange(N_FFT)[None, :] + HOP * np.arange(count)[:, None]]
    power = np.abs(np.fft.rfft(frames * np.hanning(N_FFT + 1)[:-1], axis=1)) ** 2
    logs = np.log10(np.maximum(bank @ power.T, 1e-10))[:, :-1]
    logs = np.maximum(logs, logs.max() - 8.0)
    return (logs + 4.0) / 4.0


def main():
    samples = np.fromfile(sys.argv[1], dtype="<f4").astype(np.float64)
    bank = filter_bank()
    log_mel(samples, bank).astype("<f4").tofile(sys.argv[2])
    bank.astype("<f4").tofile(sys.argv[3])


if __name__ == "__main__":
    main()
