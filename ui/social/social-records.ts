/**
 * The social answers as the views read them: the catalogue's records plus the fields the backend
 * adds beside them (who may delete a post, when a comment was made).
 */
import type { feedApi, sessionsApi } from "../backend/index";
import type { BackendId } from "../backend/index";

type Answer<Operation extends (...args: never[]) => Promise<unknown>> = Awaited<ReturnType<Operation>>;
type Item<List> = NonNullable<List> extends readonly (infer Element)[] ? Element : never;

export type FeedTab = Parameters<typeof feedApi.getFeed>[0];
export type NewPost = Parameters<typeof feedApi.createPost>[0];

export type FeedPost = Item<Answer<typeof feedApi.getFeed>["items"]> & {
  authorId?: BackendId | null;
  eventId?: BackendId | null;
  isPublic?: boolean | null;
  canDelete?: boolean | null;
};

export interface FeedPage {
  items?: FeedPost[] | null;
  hasNext?: boolean | null;
}

export type PostMedia = Item<FeedPost["media"]>;

type CatalogueComment = Item<Answer<typeof feedApi.getComments>["comments"]>;

export type PostComment = Omit<CatalogueComment, "user"> & {
  createdAt?: string | number | null;
  user?: {
    firstName?: string | null;
    lastName?: string | null;
    userName?: string | null;
    avatarUrl?: string | null;
  } | null;
};

export interface CommentsPage {
  comments?: PostComment[] | null;
}

/** Like and unlike answer the post's new state. */
export interface LikeAnswer {
  liked?: boolean | null;
  likeCount?: number | null;
}

export type UserSession = Item<Answer<typeof sessionsApi.getSessions>["sessions"]>;

/** The five fields of the profile form, sent as they stand. */
export interface ProfileFields {
  firstName: string;
  lastName: string;
  userName: string;
  email: string;
  bio: string;
}
