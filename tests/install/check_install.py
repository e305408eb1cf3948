#!/usr/bin/env python3
"""Checks the installed package the way a host developer meets it.

  check_install.py COMMON install --cmake CMAKE --build BUILD
  check_install.py COMMON library NAME --hosts FOLDER
  check_install.py COMMON program
  check_install.py COMMON platform
  check_install.py COMMON example --source FILE --psd FILE
COMMON: --prefix P --libdir DIR --work DIR --cc CC --cxx CXX --nm NM --readelf READELF

"install" installs the build tree into the prefix; the others only read it. Every program is
compiled from the installed headers and linked with `pkg-config --cflags --libs` alone.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

# The export checks are shared with tests/exports, which checks the built libraries. No bytecode
# is written into the checkout.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "exports"))
from check_exports import Failure, c_interface_problems, platform_problems  # noqa: E402

# Each installed library: its header under include/dazo, the prefix of its C functions, the
# host program that uses it, and how the SONAME's number follows from what the program prints
# first (the interface's version), or None for a library that reports no version.
LIBRARIES = {
    "dazo-editor-native": ("dazo_editor.h", "dazo_editor_", "editor_host.c",
                           lambda version: version),
    "dazo-image-native": ("dazo_image_native.h", "dazo_image_native_", "image_host.c",
                          lambda version: version.split(".")[0]),
    "dazo-sparkle-bridge": ("dazo_sparkle.h", "dazo_sparkle_", "sparkle_host.c", None),
}

# A 4 x 2 binary PPM, the smallest image the conversion library reads.
TINY_PPM = b"P6\n4 2\n255\n" + bytes(range(24))


def run(command, env=None, cwd=None):
    result = subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        raise Failure("%s exited with %d\n%s%s" % (" ".join(command), result.returncode,
                                                    result.stdout, result.stderr))
    return result.stdout


class Package:
    def __init__(self, args):
        self.args = args
        self.prefix = os.path.abspath(args.prefix)
        self.env = dict(os.environ, PKG_CONFIG_PATH=self.pkg_config_dir(),
                        PKG_CONFIG_LIBDIR=self.pkg_config_dir())

    def pkg_config_dir(self):
        return os.path.join(self.prefix, self.args.libdir, "pkgconfig")

    def pkg_config(self, *args):
        return run(["pkg-config"] + list(args), env=self.env).split()

    def libdir(self, name):
        return self.pkg_config("--variable=libdir", name)[0]

    def build(self, source, name, output):
        """Compiles a C99 program against the installed library `name`."""
        flags = self.pkg_config("--cflags", name) + self.pkg_config("--libs", name)
        flags += sanitizer_flags(self.args, os.path.join(self.libdir(name), "lib%s.so" % name))
        run([self.args.cc, "-std=c99", "-Wall", "-Wextra", "-Werror", source, "-o", output]
            + flags, env=self.env)
        return output

    def run_host(self, program, name, arguments=(), cwd=None):
        """Runs a program linked against `name`, finding the library through the loader path
        as any program linked against a library outside the system folders does."""
        env = dict(os.environ, LD_LIBRARY_PATH=self.libdir(name))
        return run([program] + list(arguments), env=env, cwd=cwd)


def sanitizer_flags(args, library):
    """-fsanitize=address when the library was built with AddressSanitizer (the test build is):
    its runtime must come first in the program, which only linking the program with it does
    reliably (preloaded into a plain program, it deadlocks at exit in other libraries' clean-up)."""
    needed = run([args.readelf, "-d", library])
    return ["-fsanitize=address"] if "libasan" in needed else []


def soname(args, library):
    match = re.search(r"Library soname: \[([^\]]+)\]", run([args.readelf, "-d", library]))
    if not match:
        raise Failure("%s has no SONAME" % library)
    return match.group(1)


def compile_header_alone(args, include_dir, header, work):
    """The header as the only include of a C99 and of a C++ translation unit, twice over."""
    body = '#include <dazo/%s>\n#include <dazo/%s>\nint main(void) { return 0; }\n' % (header, header)
    for language, compiler, standard in (("c", args.cc, "-std=c99"), ("cpp", args.cxx, "-std=c++11")):
        source = os.path.join(work, "%s_alone.%s" % (header.replace(".", "_"), language))
        with open(source, "w") as f:
            f.write(body)
        run([compiler, standard, "-pedantic-errors", "-Wall", "-Wextra", "-Werror", "-fsyntax-only",
             "-I", include_dir, source])


def check_library(package, name, hosts):
    args = package.args
    header, function_prefix, host, soversion_of = LIBRARIES[name]
    libdir = package.libdir(name)
    link_name = os.path.join(libdir, "lib%s.so" % name)
    problems = []

    # The SONAME carries the interface's version, and the file it names is installed.
    so = soname(args, link_name)
    if not re.fullmatch(r"lib%s\.so\.[0-9]+" % re.escape(name), so):
        problems.append("SONAME %s is not lib%s.so.N" % (so, name))
    elif not os.path.exists(os.path.join(libdir, so)):
        problems.append("%s is not installed beside lib%s.so" % (so, name))

    # The library exports exactly the functions its header declares.
    include_dir = package.pkg_config("--variable=includedir", name)[0]
    problems += c_interface_problems(args.nm, link_name, os.path.join(include_dir, "dazo", header),
                                     function_prefix)

    # The header stands on its own, and a host builds with pkg-config alone and runs.
    compile_header_alone(args, include_dir, header, args.work)
    program = package.build(os.path.join(hosts, host), name, os.path.join(args.work, name + "-host"))
    output = package.run_host(program, name, ["input.ppm", "output.png"], cwd=args.work)
    if soversion_of is not None:
        version = output.split()[0] if output.split() else ""
        expected = "lib%s.so.%s" % (name, soversion_of(version))
        if so != expected:
            problems.append("SONAME %s, but the interface reports version %s (expected %s)"
                            % (so, version, expected))
    if problems:
        raise Failure("\n".join(problems))


def check_platform(package):
    """The update platform beside the bridge exports its namespace platform and nothing else,
    and everything of it that the bridge calls."""
    args = package.args
    libdir = package.libdir("dazo-sparkle-bridge")
    platform = os.path.join(libdir, "libdazo-update-platform.so.1")
    bridge = os.path.join(libdir, "libdazo-sparkle-bridge.so")
    if not os.path.exists(platform):
        raise Failure("%s is not installed beside the bridge" % platform)
    problems = platform_problems(args.nm, platform, [bridge])
    if problems:
        raise Failure("\n".join(problems))


def check_program(package):
    """The installed conversion program finds its library without help from the environment."""
    cli = os.path.join(package.prefix, "bin", "dazo-image-native-cli")
    env = {k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH", "LD_PRELOAD")}
    output = run([cli, "resize", "input.ppm", "small.png", "2", "0"], env=env, cwd=package.args.work)
    if not output.startswith("ok 2x1 in "):
        raise Failure("unexpected output: %r" % output)


def layer_lines(text, heading):
    """The layer lines that directly follow the line starting with `heading`."""
    lines = text.splitlines()
    starts = [i for i, line in enumerate(lines) if line.startswith(heading)]
    if not starts:
        raise Failure("no line starting with %r:\n%s" % (heading, text))
    block = []
    for line in lines[starts[0] + 1:]:
        if not line.startswith("  layer "):
            break
        block.append(line)
    return block


def check_example(package, source, psd):
    args = package.args
    program = package.build(source, "dazo-editor-native", os.path.join(args.work, "edit_psd"))
    first = package.run_host(program, "dazo-editor-native", [psd, "edited.psd"], cwd=args.work)
    second = package.run_host(program, "dazo-editor-native", ["edited.psd", "again.psd"],
                              cwd=args.work)
    opened = layer_lines(first, psd)
    edited = layer_lines(first, "after renaming")
    reopened = layer_lines(second, "edited.psd")
    renamed = [line for line in edited if '"Renamed by edit_psd"' in line]
    if len(opened) < 2 or len(edited) != len(opened) or len(renamed) != 1:
        raise Failure("the layer list did not change by exactly the rename:\n" + first)
    changed = [(a, b) for a, b in zip(opened, edited) if a != b]
    if len(changed) != 1 or changed[0][1] != renamed[0]:
        raise Failure("more than the name changed (the undo should take back the blend "
                      "mode):\n" + first)
    if reopened != edited:
        raise Failure("the written file does not read back as the edited document:\n%s\n%s"
                      % (first, second))
    for needle in ("preview: ", "wrote edited.psd: "):
        if needle not in first:
            raise Failure("no %r line:\n%s" % (needle, first))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--libdir", default="lib")
    parser.add_argument("--cc", default="cc")
    parser.add_argument("--cxx", default="c++")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--readelf", default="readelf")
    commands = parser.add_subparsers(dest="command", required=True)
    install = commands.add_parser("install")
    install.add_argument("--cmake", required=True)
    install.add_argument("--build", required=True)
    library = commands.add_parser("library")
    library.add_argument("name", choices=sorted(LIBRARIES))
    library.add_argument("--hosts", required=True)
    commands.add_parser("program")
    commands.add_parser("platform")
    example = commands.add_parser("example")
    example.add_argument("--source", required=True)
    example.add_argument("--psd", required=True)
    args = parser.parse_args()

    try:
        if args.command == "install":
            shutil.rmtree(args.prefix, ignore_errors=True)
            run([args.cmake, "--install", args.build, "--prefix", args.prefix])
            return 0
        shutil.rmtree(args.work, ignore_errors=True)
        os.makedirs(args.work)
        with open(os.path.join(args.work, "input.ppm"), "wb") as f:
            f.write(TINY_PPM)
        package = Package(args)
        if args.command == "library":
            check_library(package, args.name, args.hosts)
        elif args.command == "program":
            check_program(package)
        elif args.command == "platform":
            check_platform(package)
        else:
            check_example(package, args.source, args.psd)
    except Failure as failure:
        print(failure, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
