/** What the social views load and change through `appQueryCache`, and how each change is reflected. */
import { mutationOptions, queryOptions, skipToken } from "@tanstack/react-query";
import { extProfileApi, feedApi, profileApi, sessionsApi, uploadAvatar } from "../backend/index";
import type { BackendId } from "../backend/index";
import { SECOND_MS } from "../frame/durations";
import { hasId } from "../frame/optional-id";
import type { OptionalId } from "../frame/optional-id";
import { profileQuery } from "../frame/queries";
import { appQueryCache, invalidateQueries } from "../frame/query-cache";
import { keyFamily } from "../frame/query-keys";
import type { CommentsPage, FeedPage, FeedPost, FeedTab, LikeAnswer, NewPost, ProfileFields } from "./social-records";

const feedKey = keyFamily<[FeedTab]>("feed");
const commentsKey = keyFamily<[OptionalId]>("comments");
const userPostsKey = keyFamily<[OptionalId]>("user-posts");
const sessionsKey = keyFamily("sessions");

export const feedQuery = (tab: FeedTab) =>
  queryOptions({
    queryKey: feedKey.of(tab),
    queryFn: (): Promise<FeedPage> => feedApi.getFeed(tab),
    staleTime: 30 * SECOND_MS,
  });

export const commentsQuery = (postId: OptionalId) =>
  queryOptions({
    queryKey: commentsKey.of(postId),
    queryFn: hasId(postId) ? (): Promise<CommentsPage> => feedApi.getComments(postId) : skipToken,
    staleTime: 15 * SECOND_MS,
  });

export const userPostsQuery = (userId: OptionalId) =>
  queryOptions({
    queryKey: userPostsKey.of(userId),
    queryFn: hasId(userId) ? () => profileApi.getUserPosts(userId) : skipToken,
    staleTime: 30 * SECOND_MS,
  });

export const sessionsQuery = queryOptions({
  queryKey: sessionsKey.of(),
  queryFn: () => sessionsApi.getSessions(),
  staleTime: 30 * SECOND_MS,
});

/** A post was added or removed: both the feeds and the profile's grid may show it. */
const reloadPosts = () => Promise.all([invalidateQueries(feedKey.all), invalidateQueries(userPostsKey.all)]);

/** Applies a change to one post wherever a cached feed holds it. */
function updatePostEverywhere(postId: BackendId, change: (post: FeedPost) => FeedPost): void {
  appQueryCache.setQueriesData<FeedPage>({ queryKey: feedKey.all }, (page) => {
    if (!Array.isArray(page?.items)) return page;
    return { ...page, items: page.items.map((post) => (post.id === postId ? change(post) : post)) };
  });
}

export interface LikeToggle {
  postId: BackendId;
  /** Whether the post was liked when the heart was pressed. */
  isLiked: boolean;
}

/**
 * The heart shows the new state at once; a refusal puts every cached feed back as it was, and
 * either way the feeds reload so the count matches what others did meanwhile.
 */
export const likeToggleMutation = mutationOptions({
  // The answer is read field by field below, as the backend may leave either out.
  mutationFn: ({ postId, isLiked }: LikeToggle) =>
    (isLiked ? feedApi.unlikePost(postId) : feedApi.likePost(postId)) as Promise<LikeAnswer | null>,
  onMutate: async ({ postId, isLiked }: LikeToggle) => {
    // A reload under way would overwrite the new heart with the old answer.
    await appQueryCache.cancelQueries({ queryKey: feedKey.all });
    const before = appQueryCache.getQueriesData<FeedPage>({ queryKey: feedKey.all });
    updatePostEverywhere(postId, (post) => ({
      ...post,
      isLiked: !isLiked,
      likeCount: Math.max(0, (post.likeCount ?? 0) + (isLiked ? -1 : 1)),
    }));
    return { before };
  },
  onError: (_failure, _toggle, saved) => {
    for (const [key, page] of saved?.before ?? []) appQueryCache.setQueryData(key, page);
  },
  onSuccess: (answer, { postId }) => {
    const liked = answer?.liked;
    const likeCount = answer?.likeCount;
    if (typeof liked !== "boolean" || typeof likeCount !== "number") return;
    updatePostEverywhere(postId, (post) => ({ ...post, isLiked: liked, likeCount }));
  },
  onSettled: () => invalidateQueries(feedKey.all),
});

export const deletePostMutation = mutationOptions({
  mutationFn: (postId: BackendId) => feedApi.deletePost(postId),
  onSuccess: reloadPosts,
});

export const addCommentMutation = (postId: BackendId) =>
  mutationOptions({
    mutationFn: (text: string) => feedApi.addComment(postId, text),
    onSuccess: () => invalidateQueries(commentsKey.of(postId)),
  });

export const createPostMutation = mutationOptions({
  mutationFn: (post: NewPost) => feedApi.createPost(post),
  onSuccess: reloadPosts,
});

export const saveProfileMutation = mutationOptions({
  mutationFn: (fields: ProfileFields) => extProfileApi.updateProfile(fields),
  onSuccess: () => invalidateQueries(profileQuery.queryKey),
});

/** The new picture shows as soon as the profile is fetched again, which this asks for at once. */
export const avatarUploadMutation = mutationOptions({
  mutationFn: (file: File) => uploadAvatar(file),
  onSuccess: () => invalidateQueries(profileQuery.queryKey),
});

export const revokeSessionMutation = mutationOptions({
  mutationFn: (sessionId: BackendId) => sessionsApi.revokeSession(sessionId),
  onSettled: () => invalidateQueries(sessionsKey.all),
});
