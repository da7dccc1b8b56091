/** The console's queries and actions through `appQueryCache`; each action reloads the list it changed. */
import { mutationOptions, queryOptions } from "@tanstack/react-query";
import { adminApi, ADMIN_PAGE_SIZE } from "../backend/index";
import type { BackendId, UserStatus } from "../backend/index";
import { SECOND_MS } from "../frame/durations";
import { invalidateQueries } from "../frame/query-cache";
import { keyFamily } from "../frame/query-keys";

const ADMIN_STALE_MS = 30 * SECOND_MS;
/** The overview shows the first 15 of the 20 entries it asks for. */
export const ACTIVITY_SHOWN = 15;
export { ADMIN_PAGE_SIZE };

const statsKey = keyFamily("admin-stats");
const activityKey = keyFamily("admin-activity");
const usersKey = keyFamily<[string, number]>("admin-users");
const eventsKey = keyFamily<[string, number]>("admin-events");
const postsKey = keyFamily<[number]>("admin-posts");

export const adminStatsQuery = queryOptions({
  queryKey: statsKey.of(),
  queryFn: () => adminApi.getStats(),
  staleTime: ADMIN_STALE_MS,
});

export const adminActivityQuery = queryOptions({
  queryKey: activityKey.of(),
  queryFn: () => adminApi.getActivity(ADMIN_PAGE_SIZE),
  staleTime: ADMIN_STALE_MS,
});

export const adminUsersQuery = (search: string, page: number) =>
  queryOptions({
    queryKey: usersKey.of(search, page),
    queryFn: () => adminApi.getUsers(page, search),
    staleTime: ADMIN_STALE_MS,
  });

/** The events list takes only a page; the search text filters that page in the view. */
export const adminEventsQuery = (search: string, page: number) =>
  queryOptions({
    queryKey: eventsKey.of(search, page),
    queryFn: () => adminApi.getEvents(page),
    staleTime: ADMIN_STALE_MS,
  });

export const adminPostsQuery = (page: number) =>
  queryOptions({
    queryKey: postsKey.of(page),
    queryFn: () => adminApi.getPosts(page),
    staleTime: ADMIN_STALE_MS,
  });

/** Figures and activity change with every action too. */
const afterChange = (list: readonly [string]) => () =>
  Promise.all([invalidateQueries(list), invalidateQueries(statsKey.all), invalidateQueries(activityKey.all)]);

export const toggleVerifiedMutation = mutationOptions({
  mutationFn: ({ id, verified }: { id: BackendId; verified: boolean }) => adminApi.updateUserVerified(id, verified),
  onSuccess: afterChange(usersKey.all),
});

export const setStatusMutation = mutationOptions({
  mutationFn: ({ id, status }: { id: BackendId; status: UserStatus }) => adminApi.updateUserStatus(id, status),
  onSuccess: afterChange(usersKey.all),
});

export const deleteEventMutation = mutationOptions({
  mutationFn: (id: BackendId) => adminApi.deleteAdminEvent(id),
  onSuccess: afterChange(eventsKey.all),
});

export const restoreEventMutation = mutationOptions({
  mutationFn: (id: BackendId) => adminApi.restoreEvent(id),
  onSuccess: afterChange(eventsKey.all),
});

export const reviewEventMutation = mutationOptions({
  mutationFn: ({ id, approve }: { id: BackendId; approve: boolean }) =>
    approve ? adminApi.approveEvent(id) : adminApi.rejectEvent(id),
  onSuccess: afterChange(eventsKey.all),
});

export const deletePostMutation = mutationOptions({
  mutationFn: (id: BackendId) => adminApi.deleteAdminPost(id),
  onSuccess: afterChange(postsKey.all),
});

export const restorePostMutation = mutationOptions({
  mutationFn: (id: BackendId) => adminApi.restorePost(id),
  onSuccess: afterChange(postsKey.all),
});
