#!/usr/bin/env python3
"""Checks that a built shared library exports its interface and nothing else.

  check_exports.py --nm NM c LIBRARY --header HEADER --prefix PREFIX
      LIBRARY exports exactly the PREFIX* functions HEADER declares.
  check_exports.py --nm NM platform LIBRARY --caller LIBRARY...
      LIBRARY exports functions and variables of the namespace platform only, and every one of
      them that a caller imports.
  check_exports.py --self-test
      The namespace rule tells the names it should apart.

The namespace is read from the mangled name, not from the demangled one: a function template's
demangled name begins with its return type, so the standard library's copy of a vector of
platform::StandardPrompt reads "platform::StandardPrompt* std::__do_uninit_copy<...>(...)".
"""
import argparse
import re
import subprocess
import sys

# A function or variable declared in namespace platform, or a member of a class there: a nested
# name (N, then a member function's const, volatile and reference qualifiers) whose outermost
# part is `platform`. The standard library's templates mention platform types only in their
# template arguments (_ZSt16__do_uninit_copyI...N8platform...) or below their own scope
# (_ZNSt6vectorIN8platform...).
IN_PLATFORM = re.compile(r"_ZN[rVK]*[RO]?8platform")


class Failure(Exception):
    pass


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise Failure("%s exited with %d\n%s%s" % (" ".join(command), result.returncode,
                                                    result.stdout, result.stderr))
    return result.stdout


def dynamic_symbols(nm, library, which="--defined-only"):
    """{mangled name: demangled name} of the library's dynamic symbols; `which` is nm's
    --defined-only or --undefined-only. Both listings keep the symbol table's order."""
    def names(*flags):
        listing = run([nm, "-D", which, "--no-sort", "--format=posix"] + list(flags) + [library])
        # A POSIX line: the name, the type letter and, for a defined symbol, value and size.
        line_form = re.compile(r"^(.*?) [A-Za-z]( [0-9a-f]+)*\s*$")
        return [match.group(1) for match in map(line_form.match, listing.splitlines()) if match]
    mangled, demangled = names(), names("-C")
    if len(mangled) != len(demangled):
        raise Failure("%s lists %d symbols, demangled %d" % (nm, len(mangled), len(demangled)))
    return dict(zip(mangled, demangled))


def declared_functions(header, function_prefix):
    """The functions named function_prefix* that a C header declares."""
    with open(header, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    return sorted(set(re.findall(r"\b(%s\w*)\s*\(" % function_prefix, text)))


def c_interface_problems(nm, library, header, function_prefix):
    declared = declared_functions(header, function_prefix)
    exported = sorted(dynamic_symbols(nm, library))
    problems = []
    if not declared:
        problems.append("no %s* functions found in %s" % (function_prefix, header))
    if exported != declared:
        extra = [s for s in exported if s not in declared]
        missing = [s for s in declared if s not in exported]
        problems.append("%s: exports differ from %s: %d exported but not declared %s; declared "
                        "but not exported %s" % (library, header, len(extra), extra[:20], missing))
    return problems


def platform_problems(nm, library, callers):
    exported = dynamic_symbols(nm, library)
    problems = []
    foreign = [demangled for mangled, demangled in sorted(exported.items())
               if not IN_PLATFORM.match(mangled)]
    if not exported:
        problems.append("%s exports nothing" % library)
    if foreign:
        problems.append("%s exports %d symbols outside the namespace platform: %s"
                        % (library, len(foreign), foreign[:20]))
    for caller in callers:
        called = dynamic_symbols(nm, caller, "--undefined-only")
        missing = [demangled for mangled, demangled in sorted(called.items())
                   if IN_PLATFORM.match(mangled) and mangled not in exported]
        if missing:
            problems.append("%s calls what %s does not export: %s" % (caller, library, missing))
    return problems


# Dynamic symbols of builds of the platform library and the bridge, and whether each is the
# platform's own.
SELF_TEST_NAMES = [
    ("_ZN8platform11main_bundleEv", True),
    ("_ZNK8platform6Bundle10identifierB5cxx11Ev", True),
    ("_ZN8platform7UpdaterC1ENS_6BundleES1_NS_10UserDriverENS_15UpdaterDelegateE", True),
    ("_ZNKR8platform6Bundle4pathEv", True),
    # Instances of standard templates over platform types: clang's Release and fuzz builds.
    ("_ZSt16__do_uninit_copyIN9__gnu_cxx17__normal_iteratorIPKN8platform14StandardPromptESt6"
     "vectorIS3_SaIS3_EEEEPS3_ET0_T_SC_SB_", False),
    ("_ZSt14__relocate_a_1IPN8platform14StandardPromptES2_SaIS1_EET0_T_S5_S4_RT1_", False),
    ("_ZNSt6vectorIN8platform14StandardPromptESaIS1_EED2Ev", False),
    ("_ZNKSt8functionIFvN8platform12UpdateChoiceEEEclES1_", False),
    # Another namespace whose name begins the same way, and a C function.
    ("_ZN18platform_internals4stepEv", False),
    ("dazo_sparkle_start", False),
]


def self_test():
    wrong = [(name, expected) for name, expected in SELF_TEST_NAMES
             if bool(IN_PLATFORM.match(name)) != expected]
    for name, expected in wrong:
        print("%s: expected %s namespace platform" % (name, "in" if expected else "outside"),
              file=sys.stderr)
    return 1 if wrong else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    parser = argparse.ArgumentParser()
    parser.add_argument("--nm", default="nm")
    commands = parser.add_subparsers(dest="command", required=True)
    c = commands.add_parser("c")
    c.add_argument("library")
    c.add_argument("--header", required=True)
    c.add_argument("--prefix", required=True)
    platform = commands.add_parser("platform")
    platform.add_argument("library")
    platform.add_argument("--caller", nargs="*", default=[])
    args = parser.parse_args()
    try:
        if args.command == "c":
            problems = c_interface_problems(args.nm, args.library, args.header, args.prefix)
        else:
            problems = platform_problems(args.nm, args.library, args.caller)
    except Failure as failure:
        problems = [str(failure)]
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
