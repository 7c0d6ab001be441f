import subprocess
import sys

from conftest import ROOT

# A command's stop is its message alone and status 1, as a script's "fail" gave it.
def test_a_stop_is_its_message_and_status_1():
    program = ("from releasing import Stop, entry\n"
               "def command(arguments):\n"
               "    raise Stop('thing: ' + ' '.join(arguments) + ' is wrong')\n"
               "entry(command)\n")
    done = subprocess.run([sys.executable, "-c", program, "a", "b"], capture_output=True, text=True,
                          cwd=ROOT / "packaging", timeout=60)
    assert (done.returncode, done.stdout, done.stderr) == (1, "", "thing: a b is wrong\n")
