"""A build's facts: the one reader of the build-facts file that every configure writes into its build
folder (cmake/BuildFacts.cmake names each), so that nothing outside CMake reads CMake's own files."""
from releasing import Stop


def fact(build_dir, name):
    """The fact name of the build in build_dir, as its configure wrote it: the rest of its line."""
    facts = f"{build_dir}/build-facts"
    try:
        with open(facts) as lines:
            text = lines.read()
    except (FileNotFoundError, NotADirectoryError, IsADirectoryError):
        raise Stop(f"build-facts: no {facts}: configure {build_dir} with this project's CMake first")
    for line in text.split("\n"):
        if line.startswith(name + "="):
            return line[len(name) + 1:]
    raise Stop(f"build-facts: {facts} has no fact {name}")


def command(arguments):
    if len(arguments) != 2 or not all(arguments):
        raise Stop("usage: build-facts BUILD_DIR NAME")
    print(fact(*arguments))
