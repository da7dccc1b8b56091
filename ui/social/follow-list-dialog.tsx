/** The people who follow the user, and the people and venues the user follows. */
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import type { BackendId } from "../backend/index";
import { LoadingBlock } from "../frame/loading-block";
import { MessageBlock } from "../frame/message-block";
import { Modal } from "../frame/modal";
import { followersQuery, followingQuery } from "../frame/queries";
import { Avatar } from "./avatar";
import { CloseButton } from "./close-button";
import { UserRow } from "./user-row";

export type FollowTab = "followers" | "following";

export interface FollowListDialogProps {
  userId: BackendId;
  initialTab: FollowTab;
  onClose: () => void;
}

function VenueRow({ venue }: { venue: { name?: string | null; logoUrl?: string | null } }) {
  return (
    <li className="flex items-center gap-3 px-4 py-2.5">
      <Avatar url={venue.logoUrl} initial={venue.name?.charAt(0) ?? ""} className="size-10 text-sm" />
      <div className="min-w-0">
        <p className="truncate text-sm font-semibold text-white">{venue.name}</p>
        <p className="text-xs text-slate-400">Venue</p>
      </div>
    </li>
  );
}

function FollowersList({ userId }: { userId: BackendId }) {
  const { data, isPending } = useQuery(followersQuery(userId));
  if (isPending) return <LoadingBlock />;
  const people = data?.userFollowers ?? [];
  if (people.length === 0) return <MessageBlock message="No followers yet" />;
  return (
    <ul>
      {people.map((person, index) => (
        <UserRow key={person.id ?? `person-${index}`} person={person} />
      ))}
    </ul>
  );
}

function FollowingList({ userId }: { userId: BackendId }) {
  const { data, isPending } = useQuery(followingQuery(userId));
  if (isPending) return <LoadingBlock />;
  const people = data?.followingUsers ?? [];
  const venues = data?.followingVenues ?? [];
  if (people.length === 0 && venues.length === 0) return <MessageBlock message="Not following anyone yet" />;
  return (
    <ul>
      {people.map((person, index) => (
        <UserRow key={person.id ?? `person-${index}`} person={person} />
      ))}
      {venues.map((venue, index) => (
        <VenueRow key={venue.id ?? `venue-${index}`} venue={venue} />
      ))}
    </ul>
  );
}

export function FollowListDialog({ userId, initialTab, onClose }: FollowListDialogProps) {
  const [tab, setTab] = useState<FollowTab>(initialTab);
  const followers = useQuery(followersQuery(userId));
  const following = useQuery(followingQuery(userId));
  const tabs: readonly { id: FollowTab; label: string }[] = [
    { id: "followers", label: `${followers.data?.totalFollowers ?? 0} Followers` },
    { id: "following", label: `${following.data?.totalFollowing ?? 0} Following` },
  ];

  return (
    <Modal label="Follow lists" onClose={onClose} blur panelClassName="max-h-[85vh] max-w-lg">
      <div className="flex items-center border-b border-white/10 pr-3">
        <div role="tablist" aria-label="Follow lists" className="flex flex-1">
          {tabs.map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="tab"
              id={`follow-tab-${entry.id}`}
              aria-selected={tab === entry.id}
              aria-controls="follow-list-panel"
              onClick={() => setTab(entry.id)}
              className={`flex-1 border-b-2 py-3.5 text-sm font-medium ${
                tab === entry.id ? "border-white text-white" : "border-transparent text-slate-400 hover:text-slate-200"
              }`}
            >
              {entry.label}
            </button>
          ))}
        </div>
        <CloseButton onClose={onClose} />
      </div>
      <div
        id="follow-list-panel"
        role="tabpanel"
        tabIndex={0}
        aria-labelledby={`follow-tab-${tab}`}
        className="min-h-0 flex-1 overflow-y-auto py-2"
      >
        {tab === "followers" ? <FollowersList userId={userId} /> : <FollowingList userId={userId} />}
      </div>
    </Modal>
  );
}
