// Imported first by the entry module, so the bridge exists before any store is created.
import { installBridge } from './bridge';

installBridge(window);
