# make run:   install what is missing, build, and run test_skin here.
# make test:  install what is missing, build, and run the whole test suite.
# make bench: time a scripted run against the library's own start-up.
# make docs:  remake the README's picture from the program's own output.
BUILD := build
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build run test bench docs clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run $(BUILD)/test_skin

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@scripts/install-deps hyperfine time
	@scripts/bench $(BUILD)

docs: build
	@scripts/make-picture $(BUILD)/test_skin docs/test_skin.png

clean:
	rm -rf $(BUILD)
