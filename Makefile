# Thin driver over the CMake presets. `make test` is everything CI checks.
PRESETS := native native-tsan windows fuzz native-release windows-release
# (make dist has the signing password in its environment: nproc is run without it.)
JOBS ?= $(shell env -u VOPXILUR_SIGN_PASSWORD nproc)
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)

.PHONY: all deps test $(addprefix preset-,$(PRESETS)) lint format clean demo demo-native

all: test

deps:
	@scripts/install-deps.sh

test: deps $(addprefix preset-,$(PRESETS)) lint coverage
	@echo "make test: every preset and every check passed"

$(addprefix preset-,$(PRESETS)): preset-%: deps
	cmake --preset $*
	cmake --build --preset $*
	ctest --preset $* -j $(JOBS)

# The finder on examples/chassis.json: under Wine against vopxilur.dll, or on the stand-in.
demo: deps
	scripts/run-demo.sh windows

demo-native: deps
	scripts/run-demo.sh native

# Static checks over every C and C++ file that the native targets (module, simulation, toolkit,
# tools, tests, fuzzers, benchmarks), the Windows build and the Windows benchmarks compile (only
# configured, never built), every shell script and every Python file.
lint: deps
	cmake --preset lint >/dev/null
	cmake --preset windows >/dev/null
	cmake --preset bench-windows >/dev/null
	LINT_JOBS=$(JOBS) scripts/run-lint.sh build/lint build/windows build/bench-windows

format:
	scripts/run-lint.sh --fix-format

# The release, in build/dist (scripts/make-dist.sh): the release presets built and their checks
# run, then vopxilur-<version>-win64.zip and vopxilur-<version>-linux-x86_64.tar.gz made by
# CPack, the MSI, the symbol store, BUILDINFO and SHA256SUMS; the same bytes from any clone of
# one commit. Signed with SIGN_CERT=chain.pem SIGN_KEY=key.pem, SIGN_PKCS12=file.p12, or a key
# in a token (SIGN_PKCS11_MODULE=module.so SIGN_PKCS11_KEY='pkcs11:...' SIGN_CERT=chain.pem),
# timestamped by SIGN_TIMESTAMP_URL='URL...', verified against SIGN_CA; the password or PIN in
# the environment as VOPXILUR_SIGN_PASSWORD, which the builds and their tests do not get: see
# README, "Shipping and debugging". RELEASE_PRESETS=windows-release makes the Windows part alone.
.PHONY: dist reproducible
ifeq ($(origin VOPXILUR_SIGN_PASSWORD),command line)
$(error VOPXILUR_SIGN_PASSWORD goes in the environment, not on make's command line, where MAKEFLAGS would hand it to every program of the build)
endif
RELEASE_PRESETS := native-release windows-release
# build/dist is emptied first: a run that fails (in the builds, their tests or the packaging)
# leaves no release there, neither its own nor an earlier one.
dist:
	env -u VOPXILUR_SIGN_PASSWORD rm -rf build/dist
	env -u VOPXILUR_SIGN_PASSWORD $(MAKE) --no-print-directory $(addprefix preset-,$(RELEASE_PRESETS))
	scripts/make-dist.sh $(addprefix build/,$(RELEASE_PRESETS))

# The release of the last commit built twice, in two fresh clones at paths of different
# lengths, and every file compared (not part of test).
reproducible: deps
	scripts/check-reproducible.sh native-release windows-release

# The Windows tests of both Windows presets again and again under load (not part of test): each
# preset's tests SOAK_ROUNDS times (5) while SOAK_BUSY busy loops (one per core) spin, no round
# started after SOAK_MINUTES (120); prints the runs and the failures per test.
.PHONY: soak-windows
SOAK_ROUNDS ?= 5
SOAK_BUSY ?= $(shell env -u VOPXILUR_SIGN_PASSWORD nproc)
SOAK_MINUTES ?= 120
soak-windows: deps
	JOBS=$(JOBS) scripts/soak-windows.sh $(SOAK_ROUNDS) $(SOAK_BUSY) $(SOAK_MINUTES)

# Benchmarks (not part of test): writes build/bench/report/report.md and plot.svg.
.PHONY: bench
bench: deps
	bench/run-bench.sh

# Fuzzing (not part of test, which replays the corpus and runs a short smoke of each fuzzer):
# each fuzzer for FUZZ_SECONDS (default 60), then executions and findings.
.PHONY: fuzz coverage
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	fuzz/run-fuzzers.sh build/fuzz

# Line and branch coverage of source/platform and source/user by the native test suites; fails
# when counters are lost in the merge or an unreached place is not explained (part of test).
coverage: deps
	scripts/run-coverage.sh build/coverage

clean:
	rm -rf build
