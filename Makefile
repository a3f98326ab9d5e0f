# The two set-up commands: `make run` and `make test`. Each installs what it is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CONFIGURE = cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELLIS_WERROR=ON

.PHONY: run test bench clean

# Only the host: the entry, its library, the stand-in agent and the resource folder (all of them
# the target mondrevix). A build folder that `make run` configures leaves the tests and the
# benchmarks out; one that `make test` configured keeps them, and the build regenerates itself.
run:
	@scripts/install-deps
	@[ -f $(BUILD_DIR)/build.ninja ] || $(CONFIGURE) -DMONDREVIX_BUILD_TESTS=OFF -DMONDREVIX_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target mondrevix
	@scripts/run-host $(BUILD_DIR)/bin/mondrevix

test:
	@scripts/install-deps --test
	@$(CONFIGURE) -DMONDREVIX_BUILD_TESTS=ON -DMONDREVIX_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 120

# The benchmarks also need three.js from npm (bench/three), installed here only.
bench:
	@scripts/install-deps --bench
	@$(CONFIGURE) -DMONDREVIX_BUILD_TESTS=ON -DMONDREVIX_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@scripts/run-benchmarks $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
