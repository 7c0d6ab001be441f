"""The release tool's own tests: each refusal, stop and guard of packaging/releasing tried on inputs
made for it alone, in seconds, before anything is built."""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "packaging"))
