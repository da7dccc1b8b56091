import { afterEach, expect, it } from "vitest";
import { installFakeFetch, jsonAnswer } from "../backend/testing/fake-fetch";
import { appQueryCache } from "./query-cache";
import { startViewLoads } from "./view-table";

afterEach(() => appQueryCache.clear());

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

it("starts the dashboard's loads as soon as it is chosen, before any of its code runs", async () => {
  const requests = installFakeFetch((request) =>
    request.path.startsWith("/api/events?myEvents=true") ? jsonAnswer(200, []) : jsonAnswer(200, {}),
  );
  startViewLoads("dashboard");
  await settle();
  expect(requests.map((request) => request.path).sort()).toEqual([
    "/api/auth/me",
    "/api/events?myEvents=true&limit=100",
  ]);

  // Fresh answers are not asked for again when the view is chosen a second time.
  startViewLoads("dashboard");
  await settle();
  expect(requests).toHaveLength(2);
});

it.each(["wallet", "event-overview", "settings"])("starts nothing ahead for %s", async (view) => {
  const requests = installFakeFetch();
  startViewLoads(view);
  await settle();
  expect(requests).toEqual([]);
});
