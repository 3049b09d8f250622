# Thin driver over the CMake presets. `make test` is everything CI checks.
PRESETS := native native-tsan windows fuzz native-release windows-release
JOBS ?= $(shell nproc)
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

# The release archives, in build/dist: both release presets built and their checks run, then
# vopxilur-<version>-linux-x86_64.tar.gz and vopxilur-<version>-win64.zip made by CPack.
# Also the MSI, the symbol store and SHA256SUMS; the same bytes from any clone of one commit.
# Signed with SIGN_CERT=cert.pem SIGN_KEY=key.pem, or SIGN_PKCS12=file.p12 (its password in
# the environment as VOPXILUR_SIGN_PASSWORD): see README, "Shipping and debugging".
.PHONY: dist reproducible
dist: preset-native-release preset-windows-release
	SIGN_CERT='$(SIGN_CERT)' SIGN_KEY='$(SIGN_KEY)' SIGN_PKCS12='$(SIGN_PKCS12)' \
	    scripts/make-dist.sh build/native-release build/windows-release

# The release of the last commit built twice, in two fresh clones at paths of different
# lengths, and every file compared (not part of test).
reproducible: deps
	scripts/check-reproducible.sh native-release windows-release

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
