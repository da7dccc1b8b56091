import { apiClient } from "./api-client";
import { apiPath } from "./api-path";
import type { BackendId } from "./backend-records";

export const FEED_PAGE_SIZE = 20;

export type FeedTab = "foryou" | "following";

export interface PostMedia {
  type?: string | null;
  url?: string | null;
  thumbnailUrl?: string | null;
}

export interface FeedPost {
  id?: BackendId;
  text?: string | null;
  media?: PostMedia[] | null;
  createdAt?: string | number | null;
  likeCount?: number | null;
  commentCount?: number | null;
  isLiked?: boolean | null;
  authorFirstName?: string | null;
  authorLastName?: string | null;
  authorUserName?: string | null;
  authorAvatarUrl?: string | null;
  authorIsVerified?: boolean | null;
  eventName?: string | null;
  eventImageUrl?: string | null;
  eventStartDate?: string | number | null;
  isUserRegistered?: boolean | null;
}

export interface PostComment {
  id?: BackendId;
  text?: string | null;
  user?: { firstName?: string | null; lastName?: string | null } | null;
}

export interface NewPost {
  text: string;
  /** Left out when no event is chosen. */
  eventId?: BackendId;
  isPublic: boolean;
}

/** The social feed, posts and comments. */
export const feedApi = {
  getFeed: (tab: FeedTab, page = 1) =>
    apiClient.get<{ items?: FeedPost[] | null }>(apiPath`/api/feed?tab=${tab}&page=${page}&limit=${FEED_PAGE_SIZE}`),
  likePost: (postId: BackendId) => apiClient.post(apiPath`/api/posts/${postId}/like`),
  unlikePost: (postId: BackendId) => apiClient.del(apiPath`/api/posts/${postId}/like`),
  deletePost: (postId: BackendId) => apiClient.del(apiPath`/api/posts/${postId}`),
  getComments: (postId: BackendId) =>
    apiClient.get<{ comments?: PostComment[] | null }>(apiPath`/api/posts/${postId}/comments`),
  addComment: (postId: BackendId, text: string) => apiClient.post(apiPath`/api/posts/${postId}/comments`, { text }),
  createPost: (fields: NewPost) => apiClient.post("/api/posts", fields),
} as const;
