import { beforeEach, describe, expect, it, vi } from "vitest";
import { uploadAvatar } from "./avatar-upload";
import { dashboardApi } from "./dashboard-api";
import { getMyEvents } from "./my-events";
import { getPublicUser } from "./public-user";
import { clearTokens, setTokens } from "./session-tokens";
import { installFakeFetch, jsonAnswer, rawAnswer, routes, sentJson } from "./testing/fake-fetch";
import { walletApi } from "./wallet-api";

beforeEach(async () => {
  await clearTokens();
});

const primary = "GET /api/events?myEvents=true&limit=100";
const secondary = "GET /api/events/my-events";
const me = "GET /api/auth/me";
const byOwner = "GET /api/events?ownerId=42&limit=100";
const down = () => jsonAnswer(503, { message: "down" });
const list = [{ id: "e1" }, { id: "e2" }];

describe("getMyEvents", () => {
  it.each([
    ["a bare list", { [primary]: jsonAnswer(200, list) }, list],
    ["an events field", { [primary]: jsonAnswer(200, { events: list }) }, list],
    ["a data field", { [primary]: jsonAnswer(200, { data: list }) }, list],
    ["an items field reads as none", { [primary]: jsonAnswer(200, { items: list }) }, []],
    ["the second source's events", { [primary]: down, [secondary]: jsonAnswer(200, { events: list }) }, list],
    ["the second source's data is not searched", { [primary]: down, [secondary]: jsonAnswer(200, { data: list }) }, []],
    [
      "the owner query when both fail",
      {
        [primary]: down,
        [secondary]: down,
        [me]: jsonAnswer(200, { id: 42 }),
        [byOwner]: jsonAnswer(200, { events: list }),
      },
      list,
    ],
    ["nothing when every source fails", { [primary]: down, [secondary]: down, [me]: down }, []],
    [
      "nothing when the owner query fails",
      { [primary]: down, [secondary]: down, [me]: jsonAnswer(200, { id: 42 }), [byOwner]: down },
      [],
    ],
  ])("answers %s", async (_name, backend, expected) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    installFakeFetch(routes(backend));
    await expect(getMyEvents()).resolves.toEqual(expected);
  });

  it("writes one diagnostic line when the first source fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    installFakeFetch(routes({ [primary]: down, [secondary]: jsonAnswer(200, list) }));
    await getMyEvents();
    expect(warn.mock.calls).toEqual([["[getMyEvents] primary failed, trying /api/events/my-events:", "down"]]);
  });
});

describe("getDashboardStats", () => {
  it("answers zeros without asking for statistics when there are no events", async () => {
    const requests = installFakeFetch(routes({ [primary]: jsonAnswer(200, []) }));
    await expect(dashboardApi.getDashboardStats()).resolves.toEqual({
      totalEvents: 0,
      totalRSVPs: 0,
      totalCheckIns: 0,
      totalViews: 0,
      totalUniqueVisitors: 0,
      engagementRate: 0,
      events: [],
    });
    expect(requests).toHaveLength(1);
  });

  it("sums per-event statistics fetched in parallel, counting attendees for an event without them", async () => {
    const events = [
      { id: "e1", attendeeCount: 9 },
      { id: "e2", attendeeCount: 2 },
    ];
    let open = 0;
    let mostOpen = 0;
    const stats = (body: unknown) => async () => {
      mostOpen = Math.max(mostOpen, ++open);
      await new Promise((resolve) => setTimeout(resolve, 5));
      open -= 1;
      return jsonAnswer(200, body);
    };
    installFakeFetch(
      routes({
        [primary]: jsonAnswer(200, { events }),
        "GET /api/analytics/events/e1/marketing/stats": stats({
          eventLinkViews: 100,
          uniqueVisitors: 7,
          totalCheckIns: 2,
        }),
        "GET /api/analytics/events/e2/marketing/stats": () => {
          mostOpen = Math.max(mostOpen, ++open);
          open -= 1;
          return jsonAnswer(404, { message: "no statistics" });
        },
      }),
    );
    const result = await dashboardApi.getDashboardStats();
    expect(result).toEqual({
      totalEvents: 2,
      totalRSVPs: 2,
      totalCheckIns: 2,
      totalViews: 100,
      totalUniqueVisitors: 7,
      engagementRate: 28.6,
      events,
    });
    expect(mostOpen).toBe(2);
  });

  it.each([
    [3, 7, 42.9],
    [3, 0, 0],
    [6, 50, 12],
  ])("%i RSVPs over %i visitors give an engagement rate of %d", async (rsvps, visitors, rate) => {
    installFakeFetch(
      routes({
        [primary]: jsonAnswer(200, [{ id: "e1" }]),
        "GET /api/analytics/events/e1/marketing/stats": jsonAnswer(200, {
          totalRSVPs: rsvps,
          uniqueVisitors: visitors,
        }),
      }),
    );
    expect((await dashboardApi.getDashboardStats()).engagementRate).toBe(rate);
  });
});

describe("getDashboardStats with the statistics of many events in one request", () => {
  const batchOf = (path: string) => new URL(path, "http://x").searchParams.get("eventIds")?.split(",") ?? [];

  it("sums one batch answer, standing in for events the backend leaves out or marks unavailable", async () => {
    const events = [
      { id: 1, attendeeCount: 4 },
      { id: 2, attendeeCount: 5 },
      { id: 3, attendeeCount: 6 },
      { name: "no id", attendeeCount: 7 },
    ];
    const requests = installFakeFetch((request) => {
      if (request.path.startsWith("/api/events?myEvents=true")) return jsonAnswer(200, events);
      if (request.path.startsWith("/api/analytics/marketing-stats?"))
        return jsonAnswer(200, {
          stats: [
            { eventId: 1, eventLinkViews: 40, uniqueVisitors: 10, totalRSVPs: 3, totalCheckIns: 2, conversionRate: 30 },
          ],
          unavailable: [2],
        });
      return jsonAnswer(500, { message: "unexpected" });
    });
    const told: [unknown, unknown][] = [];
    const result = await dashboardApi.getDashboardStats({ onEventStats: (id, stats) => told.push([id, stats]) });
    // Event 1 from the answer; 2 (unavailable), 3 (left out) and the one without id count their attendees.
    expect(result).toMatchObject({
      totalEvents: 4,
      totalViews: 40,
      totalUniqueVisitors: 10,
      totalRSVPs: 3 + 5 + 6 + 7,
      totalCheckIns: 2,
      engagementRate: 210,
    });
    expect(requests.map((request) => request.path)).toEqual([
      "/api/events?myEvents=true&limit=100",
      "/api/analytics/marketing-stats?eventIds=1%2C2%2C3",
    ]);
    // Handed on in the per-event answer's own shape, without the batch's id field.
    expect(told).toEqual([
      [1, { eventLinkViews: 40, uniqueVisitors: 10, totalRSVPs: 3, totalCheckIns: 2, conversionRate: 30 }],
    ]);
  });

  it("asks in batches no larger than the backend answers", async () => {
    const events = Array.from({ length: 230 }, (_, index) => ({ id: index + 1 }));
    const requests = installFakeFetch((request) => {
      if (request.path.startsWith("/api/events?myEvents=true")) return jsonAnswer(200, events);
      const ids = batchOf(request.path);
      return jsonAnswer(200, { stats: ids.map((id) => ({ eventId: Number(id), totalRSVPs: 1 })), unavailable: [] });
    });
    const result = await dashboardApi.getDashboardStats();
    const batches = requests.slice(1).map((request) => batchOf(request.path).length);
    expect(batches).toEqual([100, 100, 30]);
    expect(result.totalRSVPs).toBe(230);
  });

  it("asks each event on its own when the batch request fails", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    installFakeFetch(
      routes({
        [primary]: jsonAnswer(200, [
          { id: "e1", attendeeCount: 1 },
          { id: "e2", attendeeCount: 8 },
        ]),
        "GET /api/analytics/marketing-stats?eventIds=e1%2Ce2": jsonAnswer(404, { message: "Not found" }),
        "GET /api/analytics/events/e1/marketing/stats": jsonAnswer(200, { totalRSVPs: 3, uniqueVisitors: 6 }),
        "GET /api/analytics/events/e2/marketing/stats": down,
      }),
    );
    const result = await dashboardApi.getDashboardStats();
    expect(result.totalRSVPs).toBe(3 + 8);
    expect(result.totalUniqueVisitors).toBe(6);
  });
});

describe("wallet reshaping", () => {
  it.each([
    [
      "plain amounts in the default currency",
      { available: 1250, pending: 0 },
      { available: [{ amount: 1250, currency: "usd" }], pending: [{ amount: 0, currency: "usd" }] },
    ],
    [
      "missing amounts as zero in the given currency",
      { currency: "eur" },
      { available: [{ amount: 0, currency: "eur" }], pending: [{ amount: 0, currency: "eur" }] },
    ],
    [
      "lists unchanged",
      { available: [{ amount: 5, currency: "gbp" }], pending: [] },
      { available: [{ amount: 5, currency: "gbp" }], pending: [] },
    ],
  ])("getBalance hands on %s", async (_name, answer, expected) => {
    installFakeFetch(() => jsonAnswer(200, answer));
    await expect(walletApi.getBalance()).resolves.toEqual(expected);
  });

  it.each([
    ["a bare list", [{ id: "ba_1" }], { data: [{ id: "ba_1" }], hasMore: false }],
    ["a data field", { data: [{ id: "ba_1" }], hasMore: true }, { data: [{ id: "ba_1" }], hasMore: true }],
    ["no accounts", {}, { data: [], hasMore: false }],
  ])("getExternalAccounts reads %s", async (_name, answer, expected) => {
    installFakeFetch(() => jsonAnswer(200, answer));
    await expect(walletApi.getExternalAccounts()).resolves.toEqual(expected);
  });

  it("getEarnings prefers the first present source and keeps zeros", async () => {
    installFakeFetch(() =>
      jsonAnswer(200, {
        earnings: [
          {
            id: "x1",
            eventId: "e1",
            eventName: "Gala",
            status: "paid",
            createdAt: "2024-05-01",
            totalAmount: 0,
            grossAmount: 900,
            platformFee: null,
            organizerAmount: null,
            netAmount: 850,
            extra: 1,
          },
          { id: "x2", grossAmount: 300 },
        ],
        summary: { totalEarnings: null, totalGross: 1200, totalPending: 0, pendingAmount: 99, transferredAmount: 50 },
      }),
    );
    await expect(walletApi.getEarnings()).resolves.toEqual({
      earnings: [
        {
          id: "x1",
          eventId: "e1",
          eventName: "Gala",
          status: "paid",
          createdAt: "2024-05-01",
          grossAmount: 0,
          platformFee: 0,
          netAmount: 850,
        },
        {
          id: "x2",
          eventId: undefined,
          eventName: undefined,
          status: undefined,
          createdAt: undefined,
          grossAmount: 300,
          platformFee: 0,
          netAmount: 0,
        },
      ],
      pagination: { page: 1, limit: 20, total: 0, totalPages: 0 },
      summary: { totalGross: 1200, totalPlatformFees: 0, pendingAmount: 0, transferredAmount: 50 },
    });
  });

  it("getEarnings takes totalAmount over grossAmount and hands on the pagination", async () => {
    const pagination = { page: 2, limit: 5, total: 6, totalPages: 2 };
    installFakeFetch(() => jsonAnswer(200, { earnings: [{ totalAmount: 1000, grossAmount: 900 }], pagination }));
    const earnings = await walletApi.getEarnings(2, 5);
    expect(earnings.earnings[0]?.grossAmount).toBe(1000);
    expect(earnings.pagination).toEqual(pagination);
  });

  it("fails before reshaping when the request fails", async () => {
    installFakeFetch(() => jsonAnswer(403, { message: "No payment account" }));
    await expect(walletApi.getBalance()).rejects.toThrow("No payment account");
  });
});

describe("getPublicUser", () => {
  it("reads directly, without the session's headers", async () => {
    await setTokens("a1", "r1");
    const requests = installFakeFetch(() => jsonAnswer(200, { firstName: "Ana" }));
    await expect(getPublicUser("7 8")).resolves.toEqual({ firstName: "Ana" });
    expect(requests[0]?.path).toBe("/api/users/7%208/public");
    expect(requests[0]?.headers).toEqual({});
  });

  it.each([
    ["hands back the body of a failure status", () => jsonAnswer(404, { message: "gone" }), { message: "gone" }],
    ["yields null for an unreadable body", () => rawAnswer(200, "<html>"), null],
    ["yields null for a transport failure", () => Promise.reject(new TypeError("fetch failed")), null],
  ])("%s", async (_name, answer, expected) => {
    installFakeFetch(answer);
    await expect(getPublicUser(7)).resolves.toEqual(expected);
  });
});

describe("uploadAvatar", () => {
  const file = new File(["png bytes"], "me.png", { type: "image/png" });

  it("asks for an address, puts the bytes there without the session, then confirms", async () => {
    await setTokens("a1", "r1");
    const requests = installFakeFetch(
      routes({
        "POST /api/users/avatar/presigned-url": jsonAnswer(200, {
          fileId: "f1",
          presignedUrl: "http://storage.test/up?sig=1",
        }),
        "PUT http://storage.test/up?sig=1": rawAnswer(403, "denied"),
        "POST /api/users/avatar/confirm": jsonAnswer(200, {}),
      }),
    );
    await uploadAvatar(file);
    expect(requests.map((request) => `${request.method} ${request.path}`)).toEqual([
      "POST /api/users/avatar/presigned-url",
      "PUT http://storage.test/up?sig=1",
      "POST /api/users/avatar/confirm",
    ]);
    expect(sentJson(requests[0])).toEqual({ contentType: "image/png", fileName: "me.png" });
    expect(requests[1]?.headers).toEqual({ "content-type": "image/png" });
    expect(requests[1]?.body).toBe(file);
    expect(sentJson(requests[2])).toEqual({ fileId: "f1" });
  });

  it("stops when the bytes cannot be sent", async () => {
    const requests = installFakeFetch(
      routes({
        "POST /api/users/avatar/presigned-url": jsonAnswer(200, {
          fileId: "f1",
          presignedUrl: "http://storage.test/up",
        }),
        "PUT http://storage.test/up": () => Promise.reject(new TypeError("fetch failed")),
      }),
    );
    await expect(uploadAvatar(file)).rejects.toThrow("fetch failed");
    expect(requests).toHaveLength(2);
  });
});
