# The project's front door: `make run` and `make test`. Every target installs what is missing first.
.PHONY: run test build release bench fuzz install package bootstrap clean

bootstrap:
	@scripts/bootstrap.sh

build: bootstrap
	cmake --preset debug
	cmake --build --preset debug

release: bootstrap
	cmake --preset release
	cmake --build --preset release

test: bootstrap
	@scripts/test.sh

run: bootstrap
	@scripts/run.sh

bench: release
	@scripts/bench.sh

fuzz: bootstrap
	@scripts/fuzz.sh

install: release
	cmake --install build/release

# A signed release archive for the update feed; settings in scripts/package.sh.
package: bootstrap
	@scripts/package.sh

clean:
	rm -rf build ui/dist
