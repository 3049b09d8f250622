"""Running a program from the project's Python scripts (the one helper they share)."""
import subprocess


def run(script, command, **options):
    """What `command` printed on standard output. When it fails, `script` (the caller's name)
    stops with the command, its exit status and everything it printed."""
    done = subprocess.run(command, capture_output=True, text=True, **options)
    if done.returncode != 0:
        raise SystemExit(f"{script}: {' '.join(command)} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    return done.stdout
