import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UpdateHandle } from "./updater-client";
import {
  CHECK_INTERVAL_MS,
  FIRST_CHECK_DELAY_MS,
  startUpdateWatcher,
  type UpdateState,
  type UpdaterClient,
} from "./update-watcher";

const handle = (version: string): UpdateHandle => ({
  version,
  currentVersion: "1.0.0",
  date: null,
  body: null,
  rawJson: {},
});

function watch(client: UpdaterClient, bridge = true) {
  const states: UpdateState[] = [];
  const stop = startUpdateWatcher({
    bridgePresent: () => Promise.resolve(bridge),
    loadClient: () => Promise.resolve(client),
    onChange: (state) => states.push(state),
  });
  return { states, stop, last: () => states.at(-1) };
}

const fakeClient = (answers: (UpdateHandle | null | Error)[]) => {
  const check = vi.fn(() => {
    const next = answers.length > 1 ? answers.shift() : answers[0];
    return next instanceof Error ? Promise.reject(next) : Promise.resolve(next ?? null);
  });
  const downloadAndInstall = vi.fn((_update: UpdateHandle) => Promise.resolve());
  return { check, downloadAndInstall };
};

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("the update watcher", () => {
  it("does nothing at all outside the shell", async () => {
    const client = fakeClient([handle("1.0.1")]);
    const { states, stop } = watch(client, false);
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS + 3 * CHECK_INTERVAL_MS);
    expect(client.check).not.toHaveBeenCalled();
    expect(states).toEqual([]);
    stop();
  });

  it("checks 5 s after start, installs what it finds and reports it ready", async () => {
    const client = fakeClient([handle("1.0.1")]);
    const { states, stop } = watch(client);
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS - 1);
    expect(client.check).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(states.map((s) => s.status)).toEqual(["checking", "available", "downloading", "ready"]);
    expect(states.at(-1)).toEqual({ status: "ready", version: "1.0.1" });
    expect(client.downloadAndInstall).toHaveBeenCalledWith(handle("1.0.1"));
    stop();
  });

  it("keeps a ready release ready on later runs instead of installing it again", async () => {
    const client = fakeClient([handle("1.0.1")]);
    const { states, stop } = watch(client);
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS);
    const seen = states.length;
    await vi.advanceTimersByTimeAsync(2 * CHECK_INTERVAL_MS);
    expect(client.check).toHaveBeenCalledTimes(3);
    expect(client.downloadAndInstall).toHaveBeenCalledTimes(1);
    expect(states.slice(seen).every((s) => s.status === "ready" && s.version === "1.0.1")).toBe(true);
    stop();
  });

  it("installs a newer release that appears after one is ready", async () => {
    const client = fakeClient([handle("1.0.1"), handle("1.0.2")]);
    const { last, stop } = watch(client);
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS + CHECK_INTERVAL_MS);
    expect(client.downloadAndInstall).toHaveBeenCalledTimes(2);
    expect(last()).toEqual({ status: "ready", version: "1.0.2" });
    stop();
  });

  it.each([
    ["no update", [null], { status: "idle", version: null }],
    ["a failed check", [new Error("the update check failed")], { status: "error", version: null }],
  ])("reports %s and tries again at the next run", async (_, answers, expected) => {
    const client = fakeClient(answers);
    const { last, stop } = watch(client);
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS);
    expect(last()).toEqual(expected);
    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS);
    expect(client.check).toHaveBeenCalledTimes(2);
    stop();
  });

  it("reports an install failure as an error", async () => {
    const client = fakeClient([handle("1.0.1")]);
    client.downloadAndInstall.mockRejectedValueOnce(new Error("Failed to move the new app into place"));
    const { last, stop } = watch(client);
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS);
    expect(last()).toEqual({ status: "error", version: null });
    stop();
  });

  it("changes nothing once torn down, even for a run under way", async () => {
    let finish: (value: UpdateHandle | null) => void = () => undefined;
    const client = fakeClient([null]);
    client.check.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    const { states, stop } = watch(client);
    await vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS);
    const seen = states.length;
    stop();
    finish(handle("1.0.1"));
    await vi.advanceTimersByTimeAsync(3 * CHECK_INTERVAL_MS);
    expect(states.length).toBe(seen);
    expect(client.downloadAndInstall).not.toHaveBeenCalled();
    expect(client.check).toHaveBeenCalledTimes(1);
  });
});
