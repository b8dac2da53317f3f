// Do Not Disturb: while it is on, a new song is not announced (the song notices read it).
import type { StateCreator } from 'zustand/vanilla';
import type { PlayerState } from '../playerStore';

export interface DndSlice {
  dndMode: boolean;

  toggleDnd(): void;
}

export const createDndSlice: StateCreator<PlayerState, [], [], DndSlice> = (set, get) => ({
  dndMode: false,

  toggleDnd: () => set({ dndMode: !get().dndMode }),
});
