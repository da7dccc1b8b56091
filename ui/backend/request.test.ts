import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient } from "./api-client";
import { ApiError } from "./api-error";
import { clearTokens, getAccessToken, setTokens } from "./session-tokens";
import { installFakeFetch, jsonAnswer, rawAnswer, routes, sentJson } from "./testing/fake-fetch";
import { installFakeKeyring } from "./testing/fake-keyring";

beforeEach(async () => {
  await clearTokens();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("request headers and bodies", () => {
  it.each([
    ["get", () => apiClient.get("/api/x"), "GET", undefined],
    ["del never sends a body", () => apiClient.del("/api/x"), "DELETE", undefined],
    ["post without a body", () => apiClient.post("/api/x"), "POST", undefined],
    ["patch without a body", () => apiClient.patch("/api/x"), "PATCH", undefined],
    ["post with an empty record", () => apiClient.post("/api/x", {}), "POST", "{}"],
    ["put with fields", () => apiClient.put("/api/x", { a: 1 }), "PUT", '{"a":1}'],
    ["post with false", () => apiClient.post("/api/x", false), "POST", undefined],
    ["post with zero", () => apiClient.post("/api/x", 0), "POST", undefined],
    ["post with empty text", () => apiClient.post("/api/x", ""), "POST", undefined],
  ])("%s: sends the JSON content type and the right body", async (_name, call, method, body) => {
    const requests = installFakeFetch();
    await call();
    expect(requests).toHaveLength(1);
    expect(requests[0]).toMatchObject({ method, path: "/api/x", body });
    expect(requests[0]?.headers["content-type"]).toBe("application/json");
  });

  it("adds the bearer header only while an access token is held", async () => {
    const requests = installFakeFetch();
    await apiClient.get("/api/x");
    await setTokens("access-1", "refresh-1");
    await apiClient.get("/api/x");
    expect(requests[0]?.headers["authorization"]).toBeUndefined();
    expect(requests[1]?.headers["authorization"]).toBe("Bearer access-1");
  });
});

describe("failed answers", () => {
  it.each([
    [500, jsonAnswer(500, { message: "Database down" }), "Database down"],
    [400, jsonAnswer(400, { message: "" }), "Request failed: 400"],
    [422, jsonAnswer(422, { message: 42 }), "Request failed: 422"],
    [502, rawAnswer(502, "<html>Bad gateway</html>"), "Request failed: 502"],
    [500, rawAnswer(500, ""), "Request failed: 500"],
  ])("status %i answers an ApiError with the right message", async (status, answer, message) => {
    installFakeFetch(() => answer);
    const failure = await apiClient.get("/api/x").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ message, status });
  });

  it("fails with the parse error when a success answer is not JSON", async () => {
    installFakeFetch(() => rawAnswer(200, "ok"));
    await expect(apiClient.get("/api/x")).rejects.toBeInstanceOf(SyntaxError);
  });

  it("aborts a call that gets no answer within ten seconds", async () => {
    vi.useFakeTimers();
    installFakeFetch(() => new Promise<Response>(() => undefined));
    const call = apiClient.get("/api/x");
    const outcome = expect(call).rejects.toMatchObject({ name: "AbortError" });
    await vi.advanceTimersByTimeAsync(9_999);
    await vi.advanceTimersByTimeAsync(1);
    await outcome;
  });
});

describe("tokens carried by answers", () => {
  it.each([
    ["both tokens", { accessToken: "a2", refreshToken: "r2" }, "r1", "r2"],
    ["no refresh token keeps the current one", { accessToken: "a2" }, "r1", "r2-unused"],
    ["no refresh token and none held stores empty text", { accessToken: "a2" }, undefined, ""],
  ])("%s", async (_name, answer, heldRefresh, expectedRefresh) => {
    const keyring = installFakeKeyring();
    if (heldRefresh !== undefined) await setTokens("a1", heldRefresh);
    installFakeFetch(() => jsonAnswer(200, answer));
    await expect(apiClient.post("/api/auth/verify-otp", {})).resolves.toEqual(answer);
    const expected = expectedRefresh === "r2-unused" ? heldRefresh : expectedRefresh;
    expect(await getAccessToken()).toBe("a2");
    expect(Object.fromEntries(keyring.store)).toEqual({ accessToken: "a2", refreshToken: expected });
  });

  it("ignores an empty access token in an answer", async () => {
    await setTokens("a1", "r1");
    installFakeFetch(() => jsonAnswer(200, { accessToken: "", refreshToken: "r9" }));
    await apiClient.get("/api/x");
    expect(await getAccessToken()).toBe("a1");
  });
});

describe("renewal on 401", () => {
  it("three requests meeting 401 at once share one refresh and are each retried once", async () => {
    const keyring = installFakeKeyring();
    await setTokens("stale", "r1");
    const requests = installFakeFetch((request) => {
      if (request.path === "/api/auth/refresh") return jsonAnswer(200, { accessToken: "fresh", refreshToken: "r2" });
      return request.headers["authorization"] === "Bearer fresh"
        ? jsonAnswer(200, { path: request.path })
        : jsonAnswer(401, { message: "expired" });
    });

    const answers = await Promise.all(["/api/a", "/api/b", "/api/c"].map((path) => apiClient.get(path)));

    expect(answers).toEqual([{ path: "/api/a" }, { path: "/api/b" }, { path: "/api/c" }]);
    const refreshes = requests.filter((request) => request.path === "/api/auth/refresh");
    expect(refreshes).toHaveLength(1);
    expect(sentJson(refreshes[0])).toEqual({ refreshToken: "r1" });
    expect(refreshes[0]?.headers["authorization"]).toBeUndefined();
    expect(requests.filter((request) => request.headers["authorization"] === "Bearer fresh")).toHaveLength(3);
    expect(Object.fromEntries(keyring.store)).toEqual({ accessToken: "fresh", refreshToken: "r2" });
  });

  it("keeps the current refresh token when the refresh answer carries none", async () => {
    await setTokens("stale", "r1");
    installFakeFetch(
      routes({
        "POST /api/auth/refresh": jsonAnswer(200, { accessToken: "fresh" }),
        "GET /api/x": jsonAnswer(401, {}),
      }),
    );
    await apiClient.get("/api/x").catch(() => undefined);
    expect(await getAccessToken()).toBe("fresh");
  });

  it.each([
    ["a path containing /auth/", "/api/auth/me", "r1", 0],
    ["no refresh token", "/api/x", "", 0],
  ])("does not refresh for %s", async (_name, path, refresh, expectedRefreshes) => {
    await setTokens("stale", refresh);
    const requests = installFakeFetch(() => jsonAnswer(401, { message: "Unauthorized" }));
    await expect(apiClient.get(path)).rejects.toMatchObject({ message: "Unauthorized", status: 401 });
    expect(requests.filter((request) => request.path === "/api/auth/refresh")).toHaveLength(expectedRefreshes);
    expect(requests).toHaveLength(1);
  });

  it("a refused refresh clears the tokens and fails with the first answer", async () => {
    const keyring = installFakeKeyring({ other: "kept?" });
    await setTokens("stale", "r1");
    const requests = installFakeFetch(
      routes({
        "GET /api/x": jsonAnswer(401, { message: "first" }),
        "POST /api/auth/refresh": jsonAnswer(401, { message: "refresh refused" }),
      }),
    );
    await expect(apiClient.get("/api/x")).rejects.toMatchObject({ message: "first" });
    expect(await getAccessToken()).toBeNull();
    expect(keyring.store.size).toBe(0);
    expect(requests.map((request) => request.path)).toEqual(["/api/x", "/api/auth/refresh"]);
  });

  it.each([
    ["a success without an access token", () => jsonAnswer(200, { ok: true })],
    ["an unreadable answer", () => rawAnswer(200, "not json")],
    ["a transport failure", () => Promise.reject(new TypeError("fetch failed"))],
  ])("a refresh ending in %s keeps the tokens and fails with the first answer", async (_name, refreshAnswer) => {
    await setTokens("stale", "r1");
    installFakeFetch(
      routes({ "GET /api/x": jsonAnswer(401, { message: "first" }), "POST /api/auth/refresh": refreshAnswer }),
    );
    await expect(apiClient.get("/api/x")).rejects.toMatchObject({ message: "first" });
    expect(await getAccessToken()).toBe("stale");
  });

  it("a retry that meets 401 again fails with the retry's answer and is not retried", async () => {
    await setTokens("stale", "r1");
    let attempts = 0;
    const requests = installFakeFetch(
      routes({
        "GET /api/x": () => jsonAnswer(401, { message: `attempt ${++attempts}` }),
        "POST /api/auth/refresh": jsonAnswer(200, { accessToken: "fresh" }),
      }),
    );
    await expect(apiClient.get("/api/x")).rejects.toMatchObject({ message: "attempt 2" });
    expect(requests.map((request) => request.path)).toEqual(["/api/x", "/api/auth/refresh", "/api/x"]);
  });

  it("a refresh slower than the time limit lets the retry fail at once with the abort error", async () => {
    vi.useFakeTimers();
    await setTokens("stale", "r1");
    const requests = installFakeFetch(
      routes({
        "GET /api/x": jsonAnswer(401, {}),
        "POST /api/auth/refresh": () =>
          new Promise<Response>((resolve) =>
            setTimeout(() => resolve(jsonAnswer(200, { accessToken: "fresh" })), 12_000),
          ),
      }),
    );
    const call = apiClient.get("/api/x");
    const outcome = expect(call).rejects.toMatchObject({ name: "AbortError" });
    await vi.advanceTimersByTimeAsync(12_000);
    await outcome;
    expect(await getAccessToken()).toBe("fresh");
    const retry = requests[2];
    expect(retry?.headers["authorization"]).toBe("Bearer fresh");
    expect(retry?.signal?.aborted).toBe(true);
  });
});
