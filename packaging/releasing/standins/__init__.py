"""Stand-ins, for the release's flow to run before the modules it calls land: each keeps the
interface the release calls, by today's scripts or a rough port of them. Each is dropped, and the
release imports the real module in its place, once that is in the tree."""
import pathlib

PACKAGING = pathlib.Path(__file__).resolve().parents[2]
