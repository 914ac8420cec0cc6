"""Generators for every embedded resource of DirazozU2 (responses, drive models, artwork, font)."""
